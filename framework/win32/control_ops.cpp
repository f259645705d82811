#include "framework/win32/control_ops.h"

#include "framework/app.h"

HWND ControlOps::Control(int nID) const
{
    return nID == 0 ? m_hDialog : GetDlgItem(m_hDialog, nID);
}

void ControlOps::SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw)
{
    ::SetScrollPos(Control(nID), nBar, nPos, bRedraw);
}

void ControlOps::SetSel(int nID, int nStart, int nEnd)
{
    SendMessageA(Control(nID), EM_SETSEL, nStart, nEnd);
}

void ControlOps::ScrollCaret(int nID)
{
    SendMessageA(Control(nID), EM_SCROLLCARET, 0, 0);
}

void ControlOps::ReplaceSel(int nID, const char* pszText, BOOL bCanUndo)
{
    SendMessageA(Control(nID), EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(pszText));
}

void ControlOps::ExSetSel(int nID, long nStart, long nEnd)
{
    CHARRANGE range = {nStart, nEnd};
    SendMessageA(Control(nID), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void ControlOps::SetRange(int nID, int nLower, int nUpper)
{
    SendMessageA(Control(nID), PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}

void ControlOps::SetPos(int nID, int nPos)
{
    SendMessageA(Control(nID), PBM_SETPOS, nPos, 0);
}

int ControlOps::MessageBox(int, const char* pszText, const char* pszCaption, UINT nType)
{
    // A box without a caption of its own carries the application's name.
    if (!pszCaption)
        pszCaption = AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : "";
    return MessageBoxA(m_hDialog, pszText, pszCaption, nType);
}
