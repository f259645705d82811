// Starting a thread that runs on its own: nobody joins it, and it ends when its
// function returns or with the process. And a thread that its owner waits for.
#pragma once

#include "framework/afx.h"

#include <functional>
#include <thread>

// FALSE when the system could not start a thread.
BOOL AfxBeginThread(std::function<void()> fnThread);

// A helper thread whose owner waits for it to end: on Join, or when the owner
// goes away. The owner makes its function return first.
class CJoinableThread
{
public:
    CJoinableThread() = default;
    ~CJoinableThread() { Join(); }
    CJoinableThread(const CJoinableThread&) = delete;
    CJoinableThread& operator=(const CJoinableThread&) = delete;

    // FALSE when the system could not start a thread, or one runs already.
    BOOL Start(std::function<void()> fnThread);
    BOOL IsStarted() const { return m_thread.joinable(); }
    void Join();

private:
    std::thread m_thread;
};
