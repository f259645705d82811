// The process's entry on this back end.
#pragma once

#include "framework/win32/win32.h"

// Readies the program's CWinApp with the command line after the program's own
// name and runs its InitInstance. The process's exit code.
int AfxWinMain(const char* pszCmdLine);

// When hWnd is the application's main window, whose end is the program's: ends the
// process now, with exit code 0, leaving its windows and boxes to the system. Taken
// down one at a time, each would be hidden first, and Wine's X driver waits for a
// window manager to see a window go: two seconds a window where there is none.
// Returns, for the windows' orderly end, while the process owns the clipboard, and
// for any other window.
void EndProgramWith(HWND hWnd);
