// The seam between the window classes' portable half (app.cpp, dialog.cpp,
// window_proc.cpp, shell.cpp) and a back end (framework/qt/, framework/win32/).
//
// The hooks in namespace backend are what the portable half asks of a back end:
// each back end defines every one of them, once. The functions after them are
// the portable half's, written once for both back ends. Window thread only, but
// AfxStartApplication, which runs before there is a window.
#pragma once

#include "framework/afx.h"

#include <functional>
#include <string>

class CWinApp;
class CWnd;
class WindowOpTarget;
class WindowThread;
struct WindowOp;

namespace backend
{
// Called once the dialog's window and its controls exist, before the window
// shows: hWnd is the window, pControls carries out operations on its controls
// at once, and pThread is the way onto the window's thread; both stay valid
// until RunModalDialog returns. Whether the default control takes the focus.
using DialogCreated =
    std::function<BOOL(HWND hWnd, WindowOpTarget* pControls, WindowThread* pThread)>;

// Creates the dialog from the template nIDTemplate, owned by hOwner (null: no
// owner), calls fnCreated, runs the window modally until EndModalDialog and
// destroys it. Every message for the window goes to pDialog->WindowProc. The
// result given to EndModalDialog, or -1 when the window cannot be created.
INT_PTR RunModalDialog(CWnd* pDialog, UINT nIDTemplate, HWND hOwner,
                       const DialogCreated& fnCreated);
// Ends the run of the dialog hDialog; RunModalDialog gives nResult.
void EndModalDialog(HWND hDialog, int nResult);
// The first control of the dialog hDialog with this id; null when there is none.
HWND FindDialogControl(HWND hDialog, int nID);
// The processing a message for hWnd gets when no message map handles it.
LRESULT DefaultWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The message boxes that hOwner owns end, each answering 0: their owner is ending.
void EndOwnedBoxes(HWND hOwner);
} // namespace backend

// At start-up, before InitInstance: the program's CWinApp, named after the
// executable at pszExecutable unless it has a name of its own. Null when the
// program defines no CWinApp.
CWinApp* AfxStartApplication(const char* pszExecutable);
// The caption of a WindowOp::MessageBox: its own, or else the application's name.
const char* AfxMessageBoxCaption(const WindowOp& box);
// Copies a dropped item's name as AfxDragQueryFile promises (framework/shell.h),
// with pszFile and cch as given to it.
UINT AfxCopyDroppedName(const std::string& name, char* pszFile, UINT cch);
