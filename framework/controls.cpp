#include "framework/controls.h"

void CWnd::Bind(WindowOps* pOps, int nID)
{
    m_pOps = pOps;
    m_nID = nID;
}

void CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    m_pOps->SetScrollPos(m_nID, nBar, nPos, bRedraw);
}

int CWnd::MessageBox(const char* pszText, const char* pszCaption, UINT nType)
{
    return m_pOps->MessageBox(m_nID, pszText, pszCaption, nType);
}

void CEdit::SetSel(int nStartChar, int nEndChar)
{
    m_pOps->SetSel(m_nID, nStartChar, nEndChar);
}

void CEdit::ScrollCaret()
{
    m_pOps->ScrollCaret(m_nID);
}

void CEdit::ReplaceSel(const char* pszNewText, BOOL bCanUndo)
{
    m_pOps->ReplaceSel(m_nID, pszNewText, bCanUndo);
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    m_pOps->ExSetSel(m_nID, nStartChar, nEndChar);
}

void CRichEditCtrl::ReplaceSel(const char* pszNewText, BOOL bCanUndo)
{
    m_pOps->ReplaceSel(m_nID, pszNewText, bCanUndo);
}

void CProgressCtrl::SetRange(int nLower, int nUpper)
{
    m_pOps->SetRange(m_nID, nLower, nUpper);
}

void CProgressCtrl::SetPos(int nPos)
{
    m_pOps->SetPos(m_nID, nPos);
}
