// The channel's operations carried out on one dialog's controls at once, each
// one message (or, for the scroll position, one call) to its control, but
// AppendText. Window thread only; the dialog's WindowChannel brings other threads'
// calls here.
#pragma once

#include "framework/win32/win32.h"

#include "framework/window_op_target.h"

class ControlOps : public WindowOpTarget
{
public:
    explicit ControlOps(HWND hDialog) : m_hDialog(hDialog) {}

    int Apply(const WindowOp& op) override;

private:
    const HWND m_hDialog;
};
