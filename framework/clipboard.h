// Reading the desktop's clipboard. Copying to it is the results pane's own
// (CRichEditCtrl::Copy). Window thread only.
#pragma once

#include "framework/afx.h"

#include <string>

// The clipboard's text as UTF-8, whatever form it was put there in (Windows:
// the Unicode form when there is one, else the ANSI one in the code page);
// empty when it holds no text or cannot be opened. hOwner is the window asking.
std::string AfxGetClipboardText(HWND hOwner);
