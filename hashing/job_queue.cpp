/*
 * Passes jobs from the threads that queue them to the one that takes them, over a vector used as a
 * stack under one mutex. Paths and checks share Enqueue, and a non-null pCheck marks a check. The
 * list owns a job until TakeJob hands it over; Close and the destructor free the rest.
 */
#include "hashing/job_queue.h"

#include "hashing/check_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

void FreeHashJob(HashJob* pJob)
{
    // strdup allocated it, so it goes back through free, not delete.
    free(pJob->pszPath);
    delete pJob;
}

JobQueue::~JobQueue()
{
    for (HashJob* pJob : m_jobList)
        FreeHashJob(pJob);
}

void JobQueue::EnqueuePath(const char* pszPath)
{
    Enqueue(pszPath, nullptr);
}

void JobQueue::EnqueueCheck(std::shared_ptr<const CheckRequest> pCheck)
{
    Enqueue("", std::move(pCheck));
}

void JobQueue::Enqueue(const char* pszPath, std::shared_ptr<const CheckRequest> pCheck)
{
    HashJob* pJob = new (std::nothrow) HashJob;
    char* pszCopy = strdup(pszPath);
    if (!pJob || !pszCopy)
    {
        // Out of memory for a few bytes: there is no window to tell, and nothing
        // else would work either.
        abort();
    }
    pJob->pszPath = pszCopy;
    pJob->pCheck = std::move(pCheck);
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        if (!m_bClosed)
        {
            m_jobList.push_back(pJob);
            pJob = nullptr;
        }
    }
    // Still set only when the queue was closed: the job was never listed and is freed here.
    if (pJob)
        FreeHashJob(pJob);
    else
        m_hJobEvent.notify_one();
}

HashJob* JobQueue::TakeJob()
{
    std::unique_lock<std::mutex> lock(m_jobLock);
    m_hJobEvent.wait(lock, [this] { return m_bClosed || !m_jobList.empty(); });
    if (m_bClosed)
        return nullptr;
    HashJob* pJob = m_jobList.back();
    m_jobList.pop_back();
    return pJob;
}

void JobQueue::Close()
{
    std::vector<HashJob*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        m_bClosed = true;
        dropped.swap(m_jobList);
    }
    m_hJobEvent.notify_all();
    for (HashJob* pJob : dropped)
        FreeHashJob(pJob);
}
