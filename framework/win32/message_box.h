// Message boxes: the system's own, owned by a dialog. Window thread only.
#pragma once

#include "framework/win32/win32.h"

// The id of the button pressed; 0 when the box could not be shown or its owner
// ended it (backend::EndOwnedBoxes). bOwnerUsable: the box stays above its
// owner but leaves it, and the rest of the program, usable.
int ShowMessageBox(HWND hOwner, const char* pszText, const char* pszCaption, UINT nType,
                   bool bOwnerUsable);
