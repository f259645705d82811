#include "framework/window_channel.h"

namespace
{
// Milliseconds of the monotonic clock (which <condition_variable> brings).
long long Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void WindowChannel::Attach(WindowOpTarget* pDirect, WindowThread* pThread)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bClosed)
        return;
    m_pDirect = pDirect;
    m_pThread = pThread;
    m_windowThread = std::this_thread::get_id();
}

void WindowChannel::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bOpen = true;
    }
    m_changed.notify_all();
}

void WindowChannel::ApplyPending()
{
    // Only what is queued now: a worker that refills the queue meanwhile waits
    // for the next pass, so the window gets back to its events in between.
    size_t nSegments;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        nSegments = m_queue.Segments();
    }
    // One segment at a time: the box that ends a segment runs a message loop,
    // which may call back in, and what was queued after the box must still come
    // after what was queued before it.
    for (; nSegments > 0; --nSegments)
    {
        CoalescingQueue::Segment segment;
        std::shared_ptr<Answer> pAnswer;
        WindowOpTarget* pDirect;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_bClosed || !m_pDirect || m_queue.Empty())
                return;
            segment = m_queue.TakeFront();
            if (segment.box)
            {
                pAnswer = std::move(m_answers.front());
                m_answers.pop_front();
            }
            pDirect = m_pDirect;
        }
        m_changed.notify_all(); // callers held back by a full queue go on
        for (const WindowOp& op : segment.ops)
            pDirect->Apply(op);
        if (segment.box)
            Show(*pDirect, *segment.box, *pAnswer);
    }
    // Callers wake the window only when the queue turns non-empty: what came
    // while this pass ran, after a box say, needs a wake of its own.
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_bClosed && !m_queue.Empty())
        Wake(lock);
}

void WindowChannel::Close()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_bClosed = true;
    m_pDirect = nullptr;
    m_queue.Clear();
    m_answers.clear();
    m_changed.notify_all();
    // The back end's Post may refer to the window: let one under way finish.
    m_changed.wait(lock, [this] { return m_nWaking == 0; });
    m_pThread = nullptr;
}

int WindowChannel::Apply(const WindowOp& op)
{
    if (OnWindowThread())
        return ApplyDirect(op);
    if (op.kind == WindowOp::MessageBox)
        return Ask(op);
    Queue(op);
    return 0;
}

bool WindowChannel::OnWindowThread() const
{
    return std::this_thread::get_id() == m_windowThread.load(std::memory_order_relaxed);
}

int WindowChannel::ApplyDirect(const WindowOp& op)
{
    WindowOpTarget* pDirect;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        pDirect = m_bClosed ? nullptr : m_pDirect;
    }
    return pDirect ? pDirect->Apply(op) : 0;
}

void WindowChannel::Queue(const WindowOp& op)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitUntilOpen(lock))
        return;
    const bool bWasEmpty = m_queue.Empty();
    m_queue.Add(op);
    if (bWasEmpty)
        Wake(lock);
    // A worker far ahead of the window would only pile up text nobody sees yet.
    m_changed.wait(lock, [this] { return m_bClosed || m_queue.Bytes() <= kMaxPendingBytes; });
}

int WindowChannel::Ask(const WindowOp& op)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitUntilOpen(lock))
        return 0;
    const bool bWasEmpty = m_queue.Empty();
    // The user may still close the window while this thread waits for the box.
    WindowOp box = op;
    box.nSecond = WindowOp::kOwnerStaysUsable;
    m_queue.Add(box);
    auto pAnswer = std::make_shared<Answer>();
    m_answers.push_back(pAnswer);
    if (bWasEmpty)
        Wake(lock);
    m_changed.wait(lock, [&] { return pAnswer->bGiven || m_bClosed; });
    return pAnswer->bGiven ? pAnswer->nResult : 0;
}

bool WindowChannel::WaitUntilOpen(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return m_bOpen || m_bClosed; });
    return !m_bClosed;
}

// Called under the lock by whoever made the queue non-empty; the lock is let go
// around Post, which may take locks of the back end's own.
void WindowChannel::Wake(std::unique_lock<std::mutex>& lock)
{
    if (!m_pThread)
        return;
    WindowThread* pThread = m_pThread;
    ++m_nWaking;
    lock.unlock();
    pThread->Post([this] { OnWake(); });
    lock.lock();
    --m_nWaking;
    m_changed.notify_all();
}

// Window thread: a pass now if one is due, else once it is.
void WindowChannel::OnWake()
{
    WindowThread* pThread;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bClosed || m_bTimer)
            return;
        pThread = m_pThread;
    }
    const long long nWait = m_pacer.Wait(Now());
    if (nWait == 0)
    {
        PacedPass();
        return;
    }
    m_bTimer = true;
    pThread->StartTimer(static_cast<int>(nWait),
                        [this]
                        {
                            m_bTimer = false;
                            PacedPass();
                        });
}

void WindowChannel::PacedPass()
{
    const long long nStart = Now();
    m_pacer.Started(nStart);
    ApplyPending();
    m_pacer.Ended(nStart, Now());
}

void WindowChannel::Show(WindowOpTarget& direct, const WindowOp& box, Answer& answer)
{
    const int nResult = direct.Apply(box);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A window closed while the box was up has told the caller 0 already.
        if (m_bClosed)
            return;
        answer.nResult = nResult;
        answer.bGiven = true;
    }
    m_changed.notify_all();
}
