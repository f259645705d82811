/*
 * Starts detached or joinable threads, turning the std::system_error of a failed start into FALSE.
 */
#include "framework/thread.h"

#include <system_error>

BOOL AfxBeginThread(std::function<void()> fnThread)
{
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

BOOL AfxBeginJoinableThread(std::jthread& thread, std::function<void()> fnThread)
{
    try
    {
        // The new thread starts first; the assignment then stops and joins one already held.
        thread = std::jthread(std::move(fnThread));
        return TRUE;
    }
    catch (const std::system_error&)
    {
        return FALSE;
    }
}
