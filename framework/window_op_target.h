// Whatever carries out window operations: the seam between a dialog's control
// wrappers and the window system behind them. Every operation is a WindowOp
// value (framework/window_op.h), carried out by Apply.
//
// Implementations: the channel (WindowChannel), which any thread may call and
// which hands the operations to a back end on the window thread; each back
// end's controls, called on the window thread only; and the recording back end,
// which any thread may call. What a caller on the window thread applies takes
// effect at once, so a handler sees its controls in one state from its first
// call to its last. What other threads apply takes effect in their order, but
// later, in batches; a worker's selection in a text control is its own, so text
// it inserts at its selection goes where it selected, whatever the user has
// selected since (see WindowChannel).
//
// A channel is shared (std::shared_ptr) by the dialog and any thread that
// reports to it, and outlives the window: once the window is gone every
// operation does nothing and a MessageBox gives 0 at once.
#pragma once

#include "framework/window_op.h"

class WindowOpTarget
{
public:
    virtual ~WindowOpTarget() = default;

    // Carries out op; a MessageBox's answer, or 0 for any other kind.
    virtual int Apply(const WindowOp& op) = 0;
};
