// The layer between a worker and a window: carrying out each of a worker's
// operations on the window thread as it is made costs far more than hashing a
// small file, so operations from other threads are queued and carried out in
// batches, in the order made, by ApplyPending on the window thread. On the way
// they are coalesced: a frame's thousands of files reach the controls as a
// handful of operations, leaving every control's text, selection, progress
// range and position as doing them one by one would, whatever the controls held
// before. Each id names one control, which only gets its own kind of operation.
// ApplyPending carries out what is queued when it is called, no more. A caller
// whose operation leaves more than 256 KiB queued waits until the window has
// drained the queue.
//
// Threads: Attach, Open, ApplyPending and Close belong to the window thread, the
// one that calls Attach; the WindowOps calls to any thread, as WindowOps says.
// Before Attach no thread is the window thread, so the window thread must not
// call before it has attached: it would wait for its own Open.
//
// Ownership: the direct back end stays the window's. It is called on the window
// thread only, outside any lock, and never after Close. Of its operations only
// MessageBox may run a message loop (and so call back in here).
#pragma once

#include "framework/window_ops.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BatchedOps : public WindowOps
{
public:
    BatchedOps();
    ~BatchedOps() override;

    // Window thread, once the window exists. pDirect carries operations out on the
    // real controls. fnWake asks the window thread to call ApplyPending: it is
    // called when the queue turns non-empty, on the queuing thread, outside
    // BatchedOps' lock; it must not wait for the window thread (post, don't send).
    // It is never called once Close has returned.
    void Attach(WindowOps* pDirect, std::function<void()> fnWake);
    // The window's initialisation has finished: calls from other threads stop waiting.
    void Open();
    // Window thread: carries out everything queued, in order, coalesced.
    void ApplyPending();
    // Window thread, the window going away: queued operations are dropped, waiting
    // threads go on (a MessageBox returning 0), and from now on every operation does
    // nothing and MessageBox returns 0. Idempotent.
    void Close();

    // Any thread.
    void SetScrollPos(int nID, int nBar, int nPos, BOOL bRedraw) override;
    void SetSel(int nID, int nStart, int nEnd) override;
    void ScrollCaret(int nID) override;
    void ReplaceSel(int nID, const char* pszText, BOOL bCanUndo) override;
    void ExSetSel(int nID, long nStart, long nEnd) override;
    void SetRange(int nID, int nLower, int nUpper) override;
    void SetPos(int nID, int nPos) override;
    int MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType) override;

private:
    struct Op;
    struct Box;
    class Queue;

    bool OnWindowThread() const;
    WindowOps* CatchUp();
    void Post(int nID, Op op);
    bool WaitUntilOpen(std::unique_lock<std::mutex>& lock);
    void Wake(std::unique_lock<std::mutex>& lock);
    void Answer(WindowOps& direct, Box& box);

    mutable std::mutex m_lock;
    std::condition_variable m_changed; // open, closed, drained, answered or woken
    std::unique_ptr<Queue> m_pQueue;
    WindowOps* m_pDirect = nullptr;
    std::function<void()> m_fnWake;
    std::thread::id m_windowThread;
    bool m_bOpen = false;
    bool m_bClosed = false;
    int m_nWaking = 0; // fnWake calls under way
};
