// One operation on one control of a dialog, as a value: what the control
// wrappers ask of a window, what the channel queues and coalesces, what a back
// end carries out in one switch, and what the recording back end keeps. On
// Win32 each kind is one window message (or, for the scroll position, one
// call), but AppendText, which is the channel's own, and Notify, which is a
// message the program defines for itself.
#pragma once

#include "framework/afx.h"

#include <string>

struct WindowOp
{
    enum Kind
    {
        SetScrollPos, // nFirst the bar, nSecond the position, bFlag redraw
        SetSel,       // EM_SETSEL: nFirst the start, nSecond the end
        ScrollCaret,  // EM_SCROLLCARET
        ReplaceSel,   // EM_REPLACESEL: text, bFlag whether it can be undone
        ExSetSel,     // EM_EXSETSEL: nFirst the start, nSecond the end
        SetRange,     // PBM_SETRANGE: nFirst the lower bound, nSecond the upper, 0 to 65535
        SetPos,       // PBM_SETPOS: nFirst the position
        // Text at the end of a text control; the user's selection, caret and
        // scroll position stay as they were, but a view scrolled to the end
        // follows the text.
        AppendText,
        // A modal box owned by the dialog (nID 0) or the control: text, caption
        // (none when bFlag is FALSE: the application's name), nFirst its type.
        // Carried out, it gives the button pressed. nSecond kOwnerStaysUsable:
        // the owner still takes the user's input, so that a box another thread
        // waits for never keeps the user from closing the window.
        MessageBox,
        // A message for the window itself (nID 0, the dialog): nFirst the
        // message, nSecond its wParam, text what its lParam points to. Its
        // handler runs on the window thread once the operations made before it
        // have been carried out, so it sees their effect on the controls.
        Notify,
    };

    static constexpr long kOwnerStaysUsable = 1;

    Kind kind;
    int nID = 0; // the control; 0 is the dialog itself
    long nFirst = 0;
    long nSecond = 0;
    BOOL bFlag = FALSE;
    std::string text{};
    std::string caption{};
};

bool operator==(const WindowOp& a, const WindowOp& b);

// The operation as one readable line, e.g. "SetRange 1004 0 1": for test output.
std::string Describe(const WindowOp& op);
