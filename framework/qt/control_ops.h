// The channel's operations carried out on the real widgets of one dialog, at
// once. Window thread only; the dialog's WindowChannel brings other threads' calls
// here.
#pragma once

#include "framework/window_op_target.h"

#include <map>

class DialogWindow;

class ControlOps : public WindowOpTarget
{
public:
    explicit ControlOps(DialogWindow* pDialog) : m_pDialog(pDialog) {}

    int Apply(const WindowOp& op) override;

private:
    struct Progress
    {
        int nLower = 0;
        int nUpper = 100;
        int nPos = 0;
    };
    void SetRange(int nID, int nLower, int nUpper);
    void SetPos(int nID, int nPos);
    void ShowProgress(int nID, const Progress& progress);

    DialogWindow* const m_pDialog;
    std::map<int, Progress> m_progress; // as set: Qt's bar cannot hold an empty range
};
