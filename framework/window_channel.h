// The channel between a dialog and the threads that report to it. Carrying out
// each of a worker's operations on the window thread as it is made costs far
// more than hashing a small file, so operations from other threads are queued
// (CoalescingQueue: coalesced, their selections their own) and carried out in
// batches, in the order made, at most once a frame (FramePacer). Operations
// made on the window thread are carried out at once, and nothing queued is
// carried out in between, so a handler sees its controls in one state.
//
// A caller whose operation leaves more than kMaxPendingBytes queued waits until
// the window has drained the queue. A MessageBox from another thread is shown once
// everything queued before it has been carried out, and its caller waits for
// the answer; what comes after it waits too.
//
// Threads: Attach, Open, ApplyPending and Close belong to the window thread, the
// one that calls Attach; Apply to any thread. Before Attach no thread is the
// window thread, so the window thread must not apply before it has attached: it
// would wait for its own Open.
#pragma once

#include "framework/coalescing_queue.h"
#include "framework/frame_pacer.h"
#include "framework/window_op_target.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What a back end gives the channel: a way onto its window's thread.
class WindowThread
{
public:
    virtual ~WindowThread() = default;
    // Any thread; must not wait for the window thread (post, don't send): the
    // window thread calls fn soon, unless the window has gone first.
    virtual void Post(std::function<void()> fn) = 0;
    // Window thread: calls fn once, nMilliseconds from now, unless the window
    // has gone first. A timer started earlier and not yet run is replaced.
    virtual void StartTimer(int nMilliseconds, std::function<void()> fn) = 0;
};

class WindowChannel : public WindowOpTarget
{
public:
    // A frame or two of result lines at the fastest worker's speed, which the
    // results pane takes in a few milliseconds; a worker ahead by more waits.
    static constexpr size_t kMaxPendingBytes = 4 << 20;

    WindowChannel() = default;
    ~WindowChannel() override = default;

    // Window thread, once the window exists. pDirect carries operations out on
    // the real controls, pThread is the way onto the window's thread; both stay
    // the back end's, are used on the window thread only (but pThread's Post),
    // and never after Close. Of pDirect's operations only MessageBox may run a
    // message loop (and so call back in here).
    void Attach(WindowOpTarget* pDirect, WindowThread* pThread);
    // The window's initialisation has finished: calls from other threads stop waiting.
    void Open();
    // Window thread: carries out everything queued now, in order, coalesced.
    // Paced passes call it; so may a caller that must see the controls up to date.
    void ApplyPending();
    // Window thread, the window going away: queued operations are dropped, waiting
    // threads go on (a MessageBox giving 0), and from now on every operation does
    // nothing and MessageBox gives 0. Idempotent.
    void Close();

    // Any thread.
    int Apply(const WindowOp& op) override;

private:
    struct Answer
    {
        bool bGiven = false; // under m_lock
        int nResult = 0;     // under m_lock
    };

    bool OnWindowThread() const;
    int ApplyDirect(const WindowOp& op);
    // Another thread's operation, but a MessageBox.
    void Queue(const WindowOp& op);
    // Another thread's MessageBox: queued, and its answer awaited.
    int Ask(const WindowOp& box);
    bool WaitUntilOpen(std::unique_lock<std::mutex>& lock);
    void Wake(std::unique_lock<std::mutex>& lock);
    void OnWake();
    void PacedPass();
    void Show(WindowOpTarget& direct, const WindowOp& box, Answer& answer);

    mutable std::mutex m_lock;
    std::condition_variable m_changed; // open, closed, drained, answered or woken
    CoalescingQueue m_queue;
    std::deque<std::shared_ptr<Answer>> m_answers; // one for each box in m_queue
    WindowOpTarget* m_pDirect = nullptr;
    WindowThread* m_pThread = nullptr;
    // Read on every call, so without the lock.
    std::atomic<std::thread::id> m_windowThread;
    bool m_bOpen = false;
    bool m_bClosed = false;
    int m_nWaking = 0; // Post calls under way

    // Window thread only.
    FramePacer m_pacer;
    bool m_bTimer = false;
};
