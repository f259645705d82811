// The seam between a dialog's control wrappers and the window system behind them.
//
// Each call is one operation on one control of one dialog, the control named by
// its id (0 names the dialog itself); on Win32 each is exactly one window message.
// Any thread may call. The calls made by one thread take effect in the order they
// are made; a call made on the window's own thread first lets every earlier call
// from other threads take effect. A call from another thread does not return
// before the dialog's initialisation has finished. MessageBox returns once the
// user has answered, after every earlier call has taken effect.
//
// An implementation is shared (std::shared_ptr) by the dialog and any thread that
// reports to it, and outlives the window: once the window is gone every operation
// does nothing and MessageBox returns 0 at once.
#pragma once

#include "framework/afx.h"

class WindowOps
{
public:
    virtual ~WindowOps() = default;

    virtual void SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw) = 0;
    virtual void SetSel(int nID, int nStart, int nEnd) = 0;                   // EM_SETSEL
    virtual void ScrollCaret(int nID) = 0;                                    // EM_SCROLLCARET
    virtual void ReplaceSel(int nID, const char* pszText, BOOL bCanUndo) = 0; // EM_REPLACESEL
    virtual void ExSetSel(int nID, long nStart, long nEnd) = 0;               // EM_EXSETSEL
    virtual void SetRange(int nID, int nLower, int nUpper) = 0; // PBM_SETRANGE, bounds 0 to 65535
    virtual void SetPos(int nID, int nPos) = 0;                 // PBM_SETPOS
    virtual int MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType) = 0;
};
