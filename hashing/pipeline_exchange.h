// What the two sides of a job tell each other: the reading side (walk, opens and
// reads, hashing/read_ahead.h) sends what it learns of each walk item, in walk
// order; the hashing side (lanes and the window's report) gives back the read
// buffers it has done with and says how far it has got, which bounds how far
// the reading side may run ahead. A file shorter than one buffer is handed over
// open, for the hashing side to read and close: the two threads then share the
// cost of a file more evenly.
//
// Each side is one thread, or both are the worker's own thread; the sides never
// share anything else, and the lock guards only what is queued here, never a
// read, a hash or a window operation. The exchange also owns the read buffers,
// which outlive a job so that the next one starts with memory already mapped,
// and a job's start and end: the reading side's thread waits here for the next
// job between jobs.
#pragma once

#include "framework/batch_reader.h"
#include "hashing/read_plan.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCheckList;

// One fact about one walk item; items are numbered from 0 in walk order.
struct WalkNews
{
    enum Kind
    {
        kWalked, // a new item: a file, or with nError a folder that could not be listed
        kOpened, // a file was opened (nLength; hFile when handed over), or not (nError)
        kPiece,  // bytes of a file, in order; bLast: its end, with nError if a read failed
        kDone,   // every item has been sent, every file read to its end
    };

    Kind kind;
    uint64_t nItem = 0;
    int nError = 0;
    unsigned long long nLength = 0;
    int hFile = -1; // kOpened: a file handed over, for the hashing side to read and close
    // kOpened: a file that the reading side keeps open and reads once the hashing
    // side has checked it (CheckLeftOpen) and told it so (CheckedFile).
    int hCheck = -1;
    unsigned char* pData = nullptr; // a buffer of the exchange's, kBufferSize long
    size_t nSize = 0;
    bool bLast = false;
    std::string path; // kWalked: what the current-file field shows
    // kWalked: a file's path as the window keeps it (CFileFind::GetRealPath);
    // empty when it is path itself.
    std::string realPath;
    std::string name; // kWalked: what the result line shows
};

// What the hashing side found of a file it was sent to check.
struct CheckedFile
{
    uint64_t nItem;
    unsigned long long nLength;
    int nError; // 0 for a regular file
};

class CPipelineExchange
{
public:
    static constexpr size_t kBufferSize = 256 * 1024;

    // nBuffers: at most this many read buffers in use at once.
    explicit CPipelineExchange(size_t nBuffers);
    ~CPipelineExchange(); // frees the buffers
    CPipelineExchange(const CPipelineExchange&) = delete;
    CPipelineExchange& operator=(const CPipelineExchange&) = delete;

    struct Job
    {
        std::string path;
        size_t nMostFiles;  // open or being hashed at once
        BatchMode batching; // how reads go to the system
        ReadPlanChoice plan;
        // A check walks these files in place of path; the reading side holds it
        // until it is done, past a job dropped under it.
        std::shared_ptr<const CCheckList> pCheck;
    };
    // The hashing side: a new job, which the reading side's own thread takes
    // when bReaderThread. The last job has ended.
    void StartJob(const Job& job, bool bReaderThread);
    // The reading side's thread: waits for a job; false once the exchange is closed.
    bool WaitForJob(Job& job);

    // Ends the job under way at once, or the exchange for good: the reading side
    // stops at its next look. A job stopped is the last (the worker has been
    // abandoned).
    void Stop();
    void Close();

    // Free buffers, appended to buffers until it holds nWanted or as many as
    // allowed are in use, or nMostInUse; what is not used goes back with GiveBack.
    void TakeBuffers(std::vector<unsigned char*>& buffers, size_t nWanted,
                     size_t nMostInUse = std::numeric_limits<size_t>::max());
    // Sends news (emptied). A waiting hashing side is woken once a batch's worth
    // is queued, or at once with bNow: each wake costs both threads time. False
    // once the job is stopped: the news stays with the caller, whose buffers and
    // files it still is.
    bool Publish(std::vector<WalkNews>& news, bool bNow);
    // How far the hashing side has got; with bWait, waits until that changes
    // (with nFilesDone, until nFilesDone has got there, or buffers come back) or
    // the job is stopped. False when stopped.
    struct Progress
    {
        uint64_t nFilesDone;  // files whose hashing has ended, however it ended
        uint64_t nReported;   // items the window has been told of in full
        uint64_t nHandedBack; // files handed over that the hashing side has closed
        uint64_t nLaned;      // opened files given a lane so far, in the order opened
    };
    bool TakeProgress(Progress& progress, bool bWait, uint64_t nFilesDone = 0);
    // What the hashing side has checked since (appended to checked); a waiting
    // reading side is woken by it as by progress.
    void TakeChecked(std::vector<CheckedFile>& checked);

    // The hashing side. Takes what has been sent (appended to news); with bWait,
    // waits until there is some or the job is stopped. False when stopped.
    bool TakeNews(std::vector<WalkNews>& news, bool bWait);
    // Buffers done with (buffers is emptied), and how far hashing has got.
    void GiveBack(std::vector<unsigned char*>& buffers);
    void Report(const Progress& progress);
    // Files checked (checked is emptied); sent before the progress they allow.
    void ReportChecked(std::vector<CheckedFile>& checked);

    size_t MostBuffers() const { return m_nMaxBuffers; }
    // The most buffers that were in use at once, for benchmarks.
    size_t PeakBuffers() const;
    // The reading side: it read pieces of nFiles long files in one round. The
    // most of those so far, for tests and benchmarks: 1 where long files are
    // read one at a time.
    void NoteLongFilesAtOnce(size_t nFiles);
    size_t MostLongFilesAtOnce() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_toReader;
    std::condition_variable m_toHasher;
    bool m_bClosed = false;
    bool m_bStopped = false;
    uint64_t m_nJob = 0;      // jobs started
    uint64_t m_nJobTaken = 0; // jobs the reading side has taken
    Job m_job;
    std::vector<WalkNews> m_news;
    Progress m_progress{};
    std::vector<CheckedFile> m_checked;
    bool m_bProgressSeen = true;
    bool m_bReaderWaits = false;
    uint64_t m_nReaderWaitsFor = 0; // files done that wake it; 0 for any progress
    bool m_bHasherWaits = false;
    const size_t m_nMaxBuffers;
    std::vector<unsigned char*> m_freeBuffers;
    size_t m_nInUse = 0;
    size_t m_nPeakInUse = 0;
    size_t m_nMostLongFilesAtOnce = 0;
};
