#include "framework/coalescing_queue.h"

#include <utility>

namespace
{
size_t Cost(const WindowOp& op)
{
    return sizeof(WindowOp) + op.text.size() + op.caption.size();
}
} // namespace

void CoalescingQueue::Add(const WindowOp& op)
{
    switch (op.kind)
    {
    case WindowOp::SetSel:
    case WindowOp::ExSetSel:
        Select(op);
        break;
    case WindowOp::ReplaceSel:
        Insert(op);
        break;
    case WindowOp::AppendText:
    {
        std::vector<WindowOp>& ops = Ops(op.nID);
        if (!op.bFlag && !ops.empty() && ops.back().kind == WindowOp::AppendText &&
            !ops.back().bFlag)
        {
            ops.back().text += op.text;
            Grow(op.text.size());
            break;
        }
        Push(ops, op);
        break;
    }
    case WindowOp::SetPos:
    {
        std::vector<WindowOp>& ops = Ops(op.nID);
        if (!ops.empty() && ops.back().kind == WindowOp::SetPos)
        {
            // Same range, so the earlier position is clamped, shown and gone.
            ops.back().nFirst = op.nFirst;
            break;
        }
        // Range and position are the whole state of a progress bar.
        if (!ops.empty() && ops.back().kind == WindowOp::SetRange)
            DropAllBut(ops, 1);
        Push(ops, op);
        break;
    }
    case WindowOp::MessageBox:
        Grow(Cost(op));
        Last().box = op;
        break;
    case WindowOp::Notify:
        Push(Last().notifications, op);
        break;
    case WindowOp::SetScrollPos:
    case WindowOp::ScrollCaret:
    case WindowOp::SetRange:
        // A SetRange clamps the position, so it never makes the one before it dead.
        Push(Ops(op.nID), op);
        break;
    }
}

void CoalescingQueue::Select(const WindowOp& op)
{
    Selection& selection = m_selections[op.nID];
    selection.select = op;
    // A start of -1 removes the selection and puts the caret at the end.
    if (op.nFirst < 0)
        selection.kind = Selection::End;
    else if (op.nFirst == 0 && op.nSecond == -1)
        selection.kind = Selection::All;
    else
        selection.kind = Selection::Range;
}

void CoalescingQueue::Insert(const WindowOp& op)
{
    Selection& selection = m_selections[op.nID];
    std::vector<WindowOp>& ops = Ops(op.nID);
    switch (selection.kind)
    {
    case Selection::End:
        Add({WindowOp::AppendText, op.nID, 0, 0, op.bFlag, op.text});
        return;
    case Selection::All:
        // The text becomes op.text whatever it was: nothing earlier can show.
        // Undoable insertions are left as they are, so undo works as it would have.
        if (!op.bFlag)
            DropAllBut(ops, 0);
        Push(ops, selection.select);
        Push(ops, op);
        selection.kind = Selection::End;
        return;
    case Selection::Range:
        Push(ops, selection.select);
        Push(ops, op);
        // Where the caret is now depends on the text's characters: the control knows.
        selection.kind = Selection::Control;
        return;
    case Selection::Control:
        Push(ops, op);
        return;
    }
}

CoalescingQueue::Segment CoalescingQueue::TakeFront()
{
    Pending pending = std::move(m_segments.front());
    m_segments.pop_front();
    m_nBytes -= pending.nBytes;
    Segment segment;
    for (auto& [nID, ops] : pending.controls)
        for (WindowOp& op : ops)
            segment.ops.push_back(std::move(op));
    for (WindowOp& op : pending.notifications)
        segment.ops.push_back(std::move(op));
    segment.box = std::move(pending.box);
    return segment;
}

void CoalescingQueue::Clear()
{
    m_segments.clear();
    m_nBytes = 0;
}

// The segment new operations join: a box ends the one before.
CoalescingQueue::Pending& CoalescingQueue::Last()
{
    if (m_segments.empty() || m_segments.back().box)
        m_segments.emplace_back();
    return m_segments.back();
}

void CoalescingQueue::Push(std::vector<WindowOp>& ops, WindowOp op)
{
    Grow(Cost(op));
    ops.push_back(std::move(op));
}

void CoalescingQueue::DropAllBut(std::vector<WindowOp>& ops, size_t nKeep)
{
    auto itKept = ops.end() - static_cast<std::ptrdiff_t>(nKeep);
    for (auto it = ops.begin(); it != itKept; ++it)
    {
        Last().nBytes -= Cost(*it);
        m_nBytes -= Cost(*it);
    }
    ops.erase(ops.begin(), itKept);
}

void CoalescingQueue::Grow(size_t nBytes)
{
    Last().nBytes += nBytes;
    m_nBytes += nBytes;
}
