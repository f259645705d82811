// A thread that makes one operation at a time, when told to, as a worker
// would: a test can act on the window between any two of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class SteppedWorker
{
public:
    explicit SteppedWorker(std::vector<std::function<void()>> steps)
        : m_steps(std::move(steps)), m_thread([this] { Run(); })
    {
    }
    // Lets the steps not yet run go, so that the thread can end.
    ~SteppedWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_nAllowed = m_steps.size();
            m_changed.notify_all();
        }
        m_thread.join();
    }
    SteppedWorker(const SteppedWorker&) = delete;
    SteppedWorker& operator=(const SteppedWorker&) = delete;

    size_t Steps() const { return m_steps.size(); }

    // Lets the next step run and waits until it has.
    void Step()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_nAllowed;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_nDone == m_nAllowed; });
    }

private:
    void Run()
    {
        for (size_t i = 0; i < m_steps.size(); ++i)
        {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [&] { return m_nAllowed > i; });
            }
            m_steps[i]();
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_nDone;
            m_changed.notify_all();
        }
    }

    std::vector<std::function<void()>> m_steps;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_nAllowed = 0;
    size_t m_nDone = 0;
    std::thread m_thread;
};
