#include "framework/thread.h"

#include <system_error>
#include <thread>

BOOL AfxBeginThread(std::function<void()> fnThread)
{
    // std::thread reports a failed start by throwing; callers want a result.
    try
    {
        std::thread(std::move(fnThread)).detach();
        return TRUE;
    }
    catch (const std::system_error&)
    {
        return FALSE;
    }
}

BOOL CJoinableThread::Start(std::function<void()> fnThread)
{
    if (m_thread.joinable())
        return FALSE;
    try
    {
        m_thread = std::thread(std::move(fnThread));
        return TRUE;
    }
    catch (const std::system_error&)
    {
        return FALSE;
    }
}

void CJoinableThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
