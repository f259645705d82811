#include "framework/batched_ops.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A few frames of result lines at full speed; a worker ahead by more waits for
// the window, so the window never has more than a few milliseconds to apply.
const size_t kMaxPendingBytes = 256 << 10;
} // namespace

struct BatchedOps::Op
{
    enum Kind
    {
        SetScrollPos,
        SetSel,
        ScrollCaret,
        ReplaceSel,
        ExSetSel,
        SetRange,
        SetPos,
    };

    Kind kind;
    long nFirst = 0;
    long nSecond = 0;
    BOOL bFlag = FALSE; // SetScrollPos's bRedraw, ReplaceSel's bCanUndo
    std::string text;
};

// A MessageBox from another thread: a barrier in the queue, and the caller's answer.
struct BatchedOps::Box
{
    int nID;
    std::string text;
    std::optional<std::string> caption;
    UINT nType;
    bool bAnswered = false; // under m_lock
    int nResult = 0;        // under m_lock
};

// The pending operations, in segments that end at a MessageBox. Within a segment
// each control's operations are kept apart and coalesced as they arrive; controls
// do not affect each other, so only the order per control is kept. Nothing is
// merged across a segment's end.
class BatchedOps::Queue
{
public:
    // What a control's queued operations leave selected, whatever it held before.
    enum class Selection
    {
        Unknown,
        All,
        CaretAtEnd, // nothing selected, the caret at the end of the text
    };

    struct Control
    {
        std::vector<Op> ops;
        Selection selection = Selection::Unknown;
        size_t nBytes = 0;
    };

    struct Segment
    {
        std::map<int, Control> controls;
        std::shared_ptr<Box> pBox; // shown after the operations; none in the last segment
        size_t nBytes = 0;
    };

    bool Empty() const { return m_segments.empty(); }
    size_t Segments() const { return m_segments.size(); }
    size_t Bytes() const { return m_nBytes; }

    void Add(int nID, Op op)
    {
        Segment& segment = Last();
        Control& control = segment.controls[nID];
        size_t nBefore = control.nBytes;
        AddToControl(control, std::move(op));
        segment.nBytes = segment.nBytes - nBefore + control.nBytes;
        m_nBytes = m_nBytes - nBefore + control.nBytes;
    }

    void AddBox(std::shared_ptr<Box> pBox)
    {
        size_t nBytes = sizeof(Box) + pBox->text.size();
        Segment& segment = Last();
        segment.pBox = std::move(pBox);
        segment.nBytes += nBytes;
        m_nBytes += nBytes;
    }

    Segment TakeFront()
    {
        Segment segment = std::move(m_segments.front());
        m_segments.pop_front();
        m_nBytes -= segment.nBytes;
        return segment;
    }

    void Clear()
    {
        m_segments.clear();
        m_nBytes = 0;
    }

    static void Apply(const Segment& segment, WindowOps& direct)
    {
        for (const auto& [nID, control] : segment.controls)
            for (const Op& op : control.ops)
                Apply(nID, op, direct);
    }

private:
    // The segment new operations join: a box ends the one before.
    Segment& Last()
    {
        if (m_segments.empty() || m_segments.back().pBox)
            m_segments.emplace_back();
        return m_segments.back();
    }

    static void AddToControl(Control& control, Op op)
    {
        switch (op.kind)
        {
        case Op::ReplaceSel:
            AddReplaceSel(control, std::move(op));
            break;
        case Op::SetSel:
        case Op::ExSetSel:
            AddSelect(control, std::move(op));
            break;
        case Op::SetPos:
            AddSetPos(control, std::move(op));
            break;
        case Op::SetScrollPos:
        case Op::ScrollCaret:
        case Op::SetRange:
            // A SetRange clamps the position, so it never makes the one before it dead.
            Push(control, std::move(op));
            break;
        }
    }

    static bool Selects(const Op& op, long nStart, long nEnd)
    {
        return (op.kind == Op::SetSel || op.kind == Op::ExSetSel) && op.nFirst == nStart &&
               op.nSecond == nEnd;
    }

    static void AddSelect(Control& control, Op op)
    {
        if (Selects(op, -1, -1))
        {
            // After an append the caret is at the end already: this is how
            // consecutive appends come to merge.
            if (control.selection == Selection::CaretAtEnd)
                return;
            control.selection = Selection::CaretAtEnd;
        }
        else
        {
            control.selection = Selects(op, 0, -1) ? Selection::All : Selection::Unknown;
        }
        Push(control, std::move(op));
    }

    static void AddReplaceSel(Control& control, Op op)
    {
        // Undoable insertions are left as they are, so undo works as it would have.
        if (!op.bFlag)
        {
            size_t nSelectAll = TrailingSelectAll(control);
            if (nSelectAll < control.ops.size())
            {
                // The text becomes op.text whatever it was: nothing earlier can show.
                DropAllBut(control, control.ops.size() - nSelectAll);
            }
            else if (!control.ops.empty() && control.ops.back().kind == Op::ReplaceSel &&
                     !control.ops.back().bFlag)
            {
                // The caret rests right after the last insertion, so this one lands
                // right behind it: one insertion of both texts is the same.
                control.ops.back().text += op.text;
                control.nBytes += op.text.size();
                return;
            }
        }
        // An insertion over everything, or at the end, leaves the caret at the end.
        if (control.selection != Selection::Unknown)
            control.selection = Selection::CaretAtEnd;
        Push(control, std::move(op));
    }

    // Where a select-all that only a ScrollCaret follows stands; past the end if none.
    static size_t TrailingSelectAll(const Control& control)
    {
        const std::vector<Op>& ops = control.ops;
        size_t n = ops.size();
        if (n >= 1 && Selects(ops[n - 1], 0, -1))
            return n - 1;
        if (n >= 2 && ops[n - 1].kind == Op::ScrollCaret && Selects(ops[n - 2], 0, -1))
            return n - 2;
        return n;
    }

    static void AddSetPos(Control& control, Op op)
    {
        if (!control.ops.empty())
        {
            Op& last = control.ops.back();
            if (last.kind == Op::SetPos)
            {
                // Same range, so the earlier position is clamped, shown and gone.
                last = std::move(op);
                return;
            }
            if (last.kind == Op::SetRange)
            {
                // Range and position are the whole state of a progress bar.
                DropAllBut(control, 1);
                control.selection = Selection::Unknown;
            }
        }
        Push(control, std::move(op));
    }

    static size_t Cost(const Op& op) { return sizeof(Op) + op.text.size(); }

    static void Push(Control& control, Op op)
    {
        control.nBytes += Cost(op);
        control.ops.push_back(std::move(op));
    }

    static void DropAllBut(Control& control, size_t nKeep)
    {
        auto itKept = control.ops.end() - static_cast<std::ptrdiff_t>(nKeep);
        for (auto it = control.ops.begin(); it != itKept; ++it)
            control.nBytes -= Cost(*it);
        control.ops.erase(control.ops.begin(), itKept);
    }

    static void Apply(int nID, const Op& op, WindowOps& direct)
    {
        int nFirst = static_cast<int>(op.nFirst);
        int nSecond = static_cast<int>(op.nSecond);
        switch (op.kind)
        {
        case Op::SetScrollPos:
            direct.SetScrollPos(nID, nFirst, nSecond, op.bFlag);
            break;
        case Op::SetSel:
            direct.SetSel(nID, nFirst, nSecond);
            break;
        case Op::ScrollCaret:
            direct.ScrollCaret(nID);
            break;
        case Op::ReplaceSel:
            direct.ReplaceSel(nID, op.text.c_str(), op.bFlag);
            break;
        case Op::ExSetSel:
            direct.ExSetSel(nID, op.nFirst, op.nSecond);
            break;
        case Op::SetRange:
            direct.SetRange(nID, nFirst, nSecond);
            break;
        case Op::SetPos:
            direct.SetPos(nID, nFirst);
            break;
        }
    }

    std::deque<Segment> m_segments;
    size_t m_nBytes = 0;
};

BatchedOps::BatchedOps() : m_pQueue(std::make_unique<Queue>()) {}

BatchedOps::~BatchedOps() = default;

void BatchedOps::Attach(WindowOps* pDirect, std::function<void()> fnWake)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bClosed)
        return;
    m_pDirect = pDirect;
    m_fnWake = std::move(fnWake);
    m_windowThread = std::this_thread::get_id();
}

void BatchedOps::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bOpen = true;
    }
    m_changed.notify_all();
}

void BatchedOps::ApplyPending()
{
    // Only what is queued now: a worker that refills the queue meanwhile waits
    // for the next frame, so the window gets back to its events in between.
    size_t nSegments;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        nSegments = m_pQueue->Segments();
    }
    // One segment at a time: the box that ends a segment runs a message loop,
    // which may call back in, and what was queued after the box must still come
    // after what was queued before it.
    for (; nSegments > 0; --nSegments)
    {
        Queue::Segment segment;
        WindowOps* pDirect;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_bClosed || !m_pDirect || m_pQueue->Empty())
                return;
            segment = m_pQueue->TakeFront();
            pDirect = m_pDirect;
        }
        m_changed.notify_all(); // callers held back by a full queue go on
        Queue::Apply(segment, *pDirect);
        if (segment.pBox)
            Answer(*pDirect, *segment.pBox);
    }
    // Callers wake the window only when the queue turns non-empty: what came
    // while this pass ran, after a box say, needs a wake of its own.
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_bClosed && !m_pQueue->Empty())
        Wake(lock);
}

void BatchedOps::Close()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_bClosed = true;
    m_pDirect = nullptr;
    m_pQueue->Clear();
    m_changed.notify_all();
    // The back end's fnWake may refer to the window: let one under way finish.
    m_changed.wait(lock, [this] { return m_nWaking == 0; });
    m_fnWake = nullptr;
}

bool BatchedOps::OnWindowThread() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::this_thread::get_id() == m_windowThread;
}

// On the window thread: what other threads queued goes first. The controls to
// use, or null once the window is gone.
WindowOps* BatchedOps::CatchUp()
{
    ApplyPending();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bClosed ? nullptr : m_pDirect;
}

bool BatchedOps::WaitUntilOpen(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return m_bOpen || m_bClosed; });
    return !m_bClosed;
}

// Called under the lock by whoever made the queue non-empty; the lock is let go
// around fnWake, which may take locks of the back end's own.
void BatchedOps::Wake(std::unique_lock<std::mutex>& lock)
{
    if (!m_fnWake)
        return;
    ++m_nWaking;
    lock.unlock();
    m_fnWake();
    lock.lock();
    --m_nWaking;
    m_changed.notify_all();
}

void BatchedOps::Post(int nID, Op op)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitUntilOpen(lock))
        return;
    bool bWasEmpty = m_pQueue->Empty();
    m_pQueue->Add(nID, std::move(op));
    if (bWasEmpty)
        Wake(lock);
    // A worker far ahead of the window would only pile up text nobody sees yet.
    m_changed.wait(lock, [this] { return m_bClosed || m_pQueue->Bytes() <= kMaxPendingBytes; });
}

void BatchedOps::Answer(WindowOps& direct, Box& box)
{
    int nResult = direct.MessageBox(box.nID, box.text.c_str(),
                                    box.caption ? box.caption->c_str() : nullptr, box.nType);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A window closed while the box was up has told the caller 0 already.
        if (m_bClosed)
            return;
        box.nResult = nResult;
        box.bAnswered = true;
    }
    m_changed.notify_all();
}

void BatchedOps::SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::SetScrollPos, nBar, nPos, bRedraw, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->SetScrollPos(nID, nBar, nPos, bRedraw);
}

void BatchedOps::SetSel(int nID, int nStart, int nEnd)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::SetSel, nStart, nEnd, FALSE, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->SetSel(nID, nStart, nEnd);
}

void BatchedOps::ScrollCaret(int nID)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::ScrollCaret, 0, 0, FALSE, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->ScrollCaret(nID);
}

void BatchedOps::ReplaceSel(int nID, const char* pszText, BOOL bCanUndo)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::ReplaceSel, 0, 0, bCanUndo, pszText ? pszText : ""});
    if (WindowOps* pDirect = CatchUp())
        pDirect->ReplaceSel(nID, pszText, bCanUndo);
}

void BatchedOps::ExSetSel(int nID, long nStart, long nEnd)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::ExSetSel, nStart, nEnd, FALSE, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->ExSetSel(nID, nStart, nEnd);
}

void BatchedOps::SetRange(int nID, int nLower, int nUpper)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::SetRange, nLower, nUpper, FALSE, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->SetRange(nID, nLower, nUpper);
}

void BatchedOps::SetPos(int nID, int nPos)
{
    if (!OnWindowThread())
        return Post(nID, Op{Op::SetPos, nPos, 0, FALSE, {}});
    if (WindowOps* pDirect = CatchUp())
        pDirect->SetPos(nID, nPos);
}

int BatchedOps::MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType)
{
    if (OnWindowThread())
    {
        WindowOps* pDirect = CatchUp();
        return pDirect ? pDirect->MessageBox(nID, pszText, pszCaption, nType) : 0;
    }

    auto pBox = std::make_shared<Box>();
    pBox->nID = nID;
    pBox->text = pszText ? pszText : "";
    if (pszCaption)
        pBox->caption = pszCaption;
    pBox->nType = nType;

    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitUntilOpen(lock))
        return 0;
    bool bWasEmpty = m_pQueue->Empty();
    m_pQueue->AddBox(pBox);
    if (bWasEmpty)
        Wake(lock);
    m_changed.wait(lock, [&] { return pBox->bAnswered || m_bClosed; });
    return pBox->bAnswered ? pBox->nResult : 0;
}
