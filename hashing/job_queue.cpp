#include "hashing/job_queue.h"

#include <cstdlib>
#include <cstring>

void FreeHashJob(HashJob* pJob)
{
    free(pJob->pszPath);
    free(pJob);
}

JobQueue::~JobQueue()
{
    for (HashJob* pJob : m_jobList)
        FreeHashJob(pJob);
}

void JobQueue::EnqueuePath(const char* pszPath)
{
    HashJob* pJob = static_cast<HashJob*>(malloc(sizeof(HashJob)));
    char* pszCopy = strdup(pszPath);
    if (!pJob || !pszCopy)
    {
        // Out of memory for a few bytes: there is no window to tell, and nothing
        // else would work either.
        abort();
    }
    pJob->pszPath = pszCopy;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        if (!m_bClosed)
        {
            m_jobList.push_back(pJob);
            pJob = nullptr;
        }
    }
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
