// What other threads have asked of a dialog's controls and the window has not
// carried out yet, kept as few operations as will do.
//
// Their selections in text controls are their own: a selection is remembered
// here, not queued, and text they insert goes where they selected, as one unit
// with its selection, whatever the user has selected meanwhile. Text inserted
// at the end becomes AppendText, which leaves the user's selection and view
// alone; a selection other than all or the end is made for real, with its
// insertion, and later insertions land at the control's own caret.
//
// Coalescing leaves every control's text, progress range and position as
// carrying out the queued operations one by one would: appends merge, a whole
// text replaced drops what came before it for that control, and a progress
// position replaces the one before. Controls do not affect each other, so only
// the order per control is kept. A message box ends a segment: nothing is
// merged across it, and what comes after it is carried out after the box.
// Notifications are kept, in order, and carried out after the controls'
// operations of their segment: a handler sees at least the text queued
// before it.
//
// Single-threaded: the channel (WindowChannel) guards it.
#pragma once

#include "framework/window_op.h"

#include <deque>
#include <map>
#include <optional>
#include <vector>

class CoalescingQueue
{
public:
    struct Segment
    {
        std::vector<WindowOp> ops;
        std::optional<WindowOp> box; // shown after ops; none in the last segment
    };

    void Add(const WindowOp& op);

    bool Empty() const { return m_segments.empty(); }
    size_t Segments() const { return m_segments.size(); }
    // What the queued operations hold in memory, roughly.
    size_t Bytes() const { return m_nBytes; }

    Segment TakeFront();
    // Drops everything queued; the selections are kept.
    void Clear();

private:
    // A text control's selection as its writer last made it.
    struct Selection
    {
        enum Kind
        {
            Control, // none made, or no longer known: the control's own
            All,
            End,
            Range,
        };
        Kind kind = Control;
        WindowOp select; // the SetSel or ExSetSel that made it
    };

    struct Pending
    {
        std::map<int, std::vector<WindowOp>> controls;
        std::vector<WindowOp> notifications;
        std::optional<WindowOp> box;
        size_t nBytes = 0;
    };

    void Select(const WindowOp& op);
    void Insert(const WindowOp& op);
    Pending& Last();
    std::vector<WindowOp>& Ops(int nID) { return Last().controls[nID]; }
    void Push(std::vector<WindowOp>& ops, WindowOp op);
    void DropAllBut(std::vector<WindowOp>& ops, size_t nKeep);
    void Grow(size_t nBytes);

    std::deque<Pending> m_segments;
    std::map<int, Selection> m_selections;
    size_t m_nBytes = 0;
};
