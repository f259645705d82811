#include "framework/controls.h"

void CWnd::Bind(WindowOpTarget* pOps, int nID)
{
    m_pOps = pOps;
    m_nID = nID;
}

void CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    m_pOps->Apply({WindowOp::SetScrollPos, m_nID, nBar, nPos, bRedraw});
}

int CWnd::MessageBox(const char* pszText, const char* pszCaption, UINT nType)
{
    return m_pOps->Apply({WindowOp::MessageBox, m_nID, static_cast<long>(nType), 0,
                          pszCaption != nullptr, pszText ? pszText : "",
                          pszCaption ? pszCaption : ""});
}

void CWnd::Notify(UINT message, WPARAM wParam, const std::string& data)
{
    m_pOps->Apply({WindowOp::Notify, m_nID, static_cast<long>(message), static_cast<long>(wParam),
                   FALSE, data});
}

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    m_pOps->Apply({WindowOp::SetSel, m_nID, nStartChar, nEndChar});
}

void CEdit::ScrollCaret()
{
    m_pOps->Apply({WindowOp::ScrollCaret, m_nID});
}

void CEdit::ReplaceSel(const char* pszNewText, BOOL bCanUndo)
{
    m_pOps->Apply({WindowOp::ReplaceSel, m_nID, 0, 0, bCanUndo, pszNewText ? pszNewText : ""});
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    m_pOps->Apply({WindowOp::ExSetSel, m_nID, nStartChar, nEndChar});
}

void CRichEditCtrl::ReplaceSel(const char* pszNewText, BOOL bCanUndo)
{
    m_pOps->Apply({WindowOp::ReplaceSel, m_nID, 0, 0, bCanUndo, pszNewText ? pszNewText : ""});
}

void CProgressCtrl::SetRange(int nLower, int nUpper)
{
    m_pOps->Apply({WindowOp::SetRange, m_nID, nLower, nUpper});
}

void CProgressCtrl::SetPos(int nPos)
{
    m_pOps->Apply({WindowOp::SetPos, m_nID, nPos});
}
