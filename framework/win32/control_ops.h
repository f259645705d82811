// The channel's operations carried out on one dialog's controls at once, each
// one message (or, for the scroll position, one call) to its control. Window
// thread only; the dialog's BatchedOps brings other threads' calls here.
#pragma once

#include "framework/win32/win32.h"

#include "framework/window_ops.h"

class ControlOps : public WindowOps
{
public:
    explicit ControlOps(HWND hDialog) : m_hDialog(hDialog) {}

    void SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw) override;
    void SetSel(int nID, int nStart, int nEnd) override;
    void ScrollCaret(int nID) override;
    void ReplaceSel(int nID, const char* pszText, BOOL bCanUndo) override;
    void ExSetSel(int nID, long nStart, long nEnd) override;
    void SetRange(int nID, int nLower, int nUpper) override;
    void SetPos(int nID, int nPos) override;
    int MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType) override;

private:
    HWND Control(int nID) const;

    const HWND m_hDialog;
};
