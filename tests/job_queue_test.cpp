/*
 * Checks that the queue returns copies of paths newest first, wakes waiting takers, keeps every
 * job under concurrent producers, and yields null once closed. Tests expecting a job go through
 * TakePath; the close test calls TakeJob directly because it expects null.
 */
#include "hashing/job_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Needs an open queue, because the job is read without a null test.
std::string TakePath(JobQueue& queue)
{
    HashJob* pJob = queue.TakeJob();
    std::string path = pJob->pszPath;
    // The path is copied first because it is read through the job.
    FreeHashJob(pJob);
    return path;
}

TEST(JobQueue, NewestPathComesOutFirstAsACopy)
{
    JobQueue queue;
    std::string buffer = "A";
    queue.EnqueuePath(buffer.c_str());
    // Reusing the buffer would alter the earlier entry if the queue kept only the pointer.
    buffer = "B";
    queue.EnqueuePath(buffer.c_str());
    buffer.assign("C");
    queue.EnqueuePath(buffer.c_str());
    buffer = "overwritten";
    queue.EnqueuePath("");

    EXPECT_EQ(TakePath(queue), "");
    EXPECT_EQ(TakePath(queue), "C");
    queue.EnqueuePath("D"); // queued after older jobs still waiting: taken before them
    EXPECT_EQ(TakePath(queue), "D");
    EXPECT_EQ(TakePath(queue), "B");
    EXPECT_EQ(TakePath(queue), "A");
}

TEST(JobQueue, TakerWaitsForAProducerOnAnotherThread)
{
    JobQueue queue;
    std::string taken;
    std::thread taker([&] { taken = TakePath(queue); });
    std::thread producer([&] { queue.EnqueuePath("late"); });
    producer.join();
    taker.join();
    EXPECT_EQ(taken, "late");
}

TEST(JobQueue, ManyProducersLoseNothing)
{
    JobQueue queue;
    const int kProducers = 4, kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&queue, p]
            {
                for (int i = 0; i < kEach; ++i)
                    queue.EnqueuePath((std::to_string(p) + "/" + std::to_string(i)).c_str());
            });
    std::vector<std::string> taken;
    // Takes overlap the producers' work; a lost job would leave this loop waiting on the last of
    // its 2000 takes.
    for (int n = 0; n < kProducers * kEach; ++n)
        taken.push_back(TakePath(queue));
    for (std::thread& t : producers)
        t.join();

    std::sort(taken.begin(), taken.end());
    // Sorting puts equal paths side by side, so unique returns the end only without duplicates.
    EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
    EXPECT_EQ(taken.size(), size_t(kProducers * kEach));
}

TEST(JobQueue, CloseWakesTheTakerAndDropsJobs)
{
    JobQueue queue;
    // A non-null start value, so null can only come from TakeJob.
    HashJob* pTaken = reinterpret_cast<HashJob*>(1);
    std::thread taker([&] { pTaken = queue.TakeJob(); });
    // May run before or during the wait; both must give null.
    queue.Close();
    taker.join();
    EXPECT_EQ(pTaken, nullptr);

    queue.EnqueuePath("after close"); // freed at once: the sanitizer build sees any leak
    EXPECT_EQ(queue.TakeJob(), nullptr);
}
} // namespace
