// Wrappers for a dialog and its controls.
//
// A wrapper names one control of one dialog: the WindowOps behind the dialog and
// the control's id. It owns nothing and only forwards, so several wrappers may
// name the same control, and a wrapper may be used from any thread that
// WindowOps allows.
#pragma once

#include "framework/window_ops.h"

class CWnd
{
public:
    void Bind(WindowOps* pOps, int nID);
    int GetDlgCtrlID() const { return m_nID; }

    void SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int MessageBox(const char* pszText, const char* pszCaption = nullptr, UINT nType = MB_OK);

protected:
    WindowOps* m_pOps = nullptr;
    int m_nID = 0;
};

class CEdit : public CWnd
{
public:
    void SetSel(int nStartChar, int nEndChar);
    void ScrollCaret();
    void ReplaceSel(const char* pszNewText, BOOL bCanUndo = FALSE);
};

class CRichEditCtrl : public CWnd
{
public:
    void SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(const char* pszNewText, BOOL bCanUndo = FALSE);
};

class CProgressCtrl : public CWnd
{
public:
    void SetRange(int nLower, int nUpper);
    void SetPos(int nPos);
};
