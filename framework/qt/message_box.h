// Message boxes: modal to their owner, no icon, OK as the default button and
// Esc as Cancel. The buttons speak the desktop's language.
#pragma once

#include "framework/afx.h"

class QWidget;

// The id of the button pressed; 0 when the box could not be shown or its owner
// closed it (backend::EndOwnedBoxes). bOwnerUsable: the box stays above its owner
// but leaves it, and the rest of the program, usable.
int ShowMessageBox(QWidget* pOwner, const char* pszText, const char* pszCaption, UINT nType,
                   bool bOwnerUsable = false);
