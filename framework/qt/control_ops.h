// The channel's operations carried out on the real widgets of one dialog, at
// once. Window thread only; the dialog's BatchedOps brings other threads' calls
// here.
#pragma once

#include "framework/window_ops.h"

#include <map>

class DialogWidget;

class ControlOps : public WindowOps
{
public:
    explicit ControlOps(DialogWidget* pDialog) : m_pDialog(pDialog) {}

    void SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw) override;
    void SetSel(int nID, int nStart, int nEnd) override;
    void ScrollCaret(int nID) override;
    void ReplaceSel(int nID, const char* pszText, BOOL bCanUndo) override;
    void ExSetSel(int nID, long nStart, long nEnd) override;
    void SetRange(int nID, int nLower, int nUpper) override;
    void SetPos(int nID, int nPos) override;
    int MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType) override;

private:
    struct Progress
    {
        int nLower = 0;
        int nUpper = 100;
        int nPos = 0;
    };
    void ShowProgress(int nID, const Progress& progress);

    DialogWidget* const m_pDialog;
    std::map<int, Progress> m_progress; // as set: Qt's bar cannot hold an empty range
};
