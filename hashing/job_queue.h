// Paths waiting to be hashed, newest first.
//
// Any thread may add a path; one worker takes them. The newest path is taken
// first, so paths queued while a job runs wait for it to finish and then come
// out last queued first. The lock guards the list only and is never held while
// a job runs.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct CheckRequest;

// One queued path, or a list of files to check. Whoever takes a job frees it
// with FreeHashJob.
struct HashJob
{
    char* pszPath; // the C library's copy; empty for a check
    std::shared_ptr<const CheckRequest> pCheck;
};

void FreeHashJob(HashJob* pJob);

class JobQueue
{
public:
    JobQueue() = default;
    ~JobQueue(); // frees the jobs still waiting
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Copies pszPath, which may be empty; the caller's buffer is not kept.
    void EnqueuePath(const char* pszPath);
    // A check of the checksum file pCheck names; it waits its turn as a path does.
    void EnqueueCheck(std::shared_ptr<const CheckRequest> pCheck);
    // Waits for a job and takes the newest. nullptr once the queue is closed.
    HashJob* TakeJob();
    // For good: wakes the taker, and drops what is queued now or later.
    void Close();

private:
    void Enqueue(const char* pszPath, std::shared_ptr<const CheckRequest> pCheck);

    std::mutex m_jobLock;
    std::condition_variable m_hJobEvent; // signalled while jobs wait
    std::vector<HashJob*> m_jobList;     // the newest at the back
    bool m_bClosed = false;
};
