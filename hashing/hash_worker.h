// The hashing worker: the queue of paths and the one thread that drains it,
// walking folders and hashing every file it finds.
//
// Everything the worker touches lives in this object, which the main window and
// the worker thread hold together (std::shared_ptr), so a window that closes in
// the middle of a job never leaves the worker with a destroyed object. The
// worker reaches the window only through window operations (WindowOp): the
// current-file field, the progress bar, the results pane and message boxes owned
// by the dialog; and it tells the dialog of every result line (WM_RESULT_SHOWN).
//
// A job keeps many files in flight: a reader thread walks ahead, opens and reads
// files in batches (hashing/read_ahead.h), the worker hashes them side by side
// in vector lanes (hashing/lane_hasher.h) and tells the window of them strictly
// in walk order (hashing/in_order_report.h), with exactly the operations that a
// walk hashing one file at a time sends.
#pragma once

#include "framework/batch_reader.h"
#include "framework/controls.h"
#include "framework/thread.h"
#include "hashing/file_report.h"
#include "hashing/job_queue.h"
#include "hashing/read_plan.h"

#include <atomic>
#include <memory>
#include <thread>

class CCheckList;
struct CheckRequest;
class CPipelineExchange;

class CHashWorker
{
public:
    // pOps: the main dialog's; the controls are named by the dialog's ids.
    explicit CHashWorker(std::shared_ptr<WindowOpTarget> pOps);
    ~CHashWorker(); // ends the reader thread, after its read under way

    // Any thread; never waits for the worker.
    void EnqueuePath(const char* pszPath);
    // A check of the checksum file that request names, queued as a path is.
    void EnqueueCheck(CheckRequest request);

    // The window is going away: drop what is queued, stop the job in hand at its
    // next chunk or entry without showing anything more, drop every file in
    // flight, and end the threads. Waits for nothing.
    void Abandon();

    // Worker thread only: hashes the file that pszPath names, or every file in
    // the folder it names and in all its sub-folders.
    void HashPath(const char* pszPath);
    // Worker thread only: reads the checksum file that request names and
    // hashes the files it lists, in its order, as a drop of them would, except
    // that a file that is missing or fails is counted, not given a box; then
    // one box tells how the check went. A file that cannot be read gives its
    // own box; closing stops the reading too.
    void CheckFile(const CheckRequest& request);

    // How a job's files are read: many at once, by a reader thread beside the
    // worker (the default) or by the worker's own thread; or one at a time
    // (hashing/one_file_walk.h), the walk whose window operations the others
    // reproduce; batching says how the reads of many files go to the system
    // (framework/batch_reader.h), and plan imposes how long files are read where
    // the storage would choose (hashing/read_plan.h). For tests and benchmarks,
    // which compare them; before the first job.
    enum Reading
    {
        kManyFiles,
        kManyFilesOneThread,
        kOneFileAtATime,
    };
    void SetReading(Reading reading, BatchMode batching = BatchMode::kBatched,
                    ReadPlanChoice plan = {});
    // The most read buffers held at once so far, in bytes, for benchmarks.
    size_t PeakBufferBytes() const;
    // The most long files read a piece each in one round so far, for tests and
    // benchmarks.
    size_t MostLongFilesAtOnce() const;

private:
    friend void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker);

    void CheckFiles(std::shared_ptr<const CCheckList> pCheck);
    // The walk that keeps many files in flight, of pszPath or of pCheck's list.
    void HashManyFiles(const char* pszPath, const std::shared_ptr<const CCheckList>& pCheck);

    std::shared_ptr<WindowOpTarget> m_pOps;
    JobQueue m_jobQueue;
    CWnd m_wndDialog;
    CEdit m_ctlCurrentFile;
    CProgressCtrl m_ctlProgress;
    CRichEditCtrl m_ctlResult;
    CFileReport m_report;
    std::atomic<bool> m_bAbandoned{false};
    Reading m_reading = kManyFiles;
    BatchMode m_batching = BatchMode::kBatched;
    ReadPlanChoice m_plan;
    // Shared with the reader thread, which outlives a job and ends with the worker.
    std::shared_ptr<CPipelineExchange> m_pExchange;
    // Last, so that it is joined first, once the exchange has been closed.
    std::jthread m_reader;
};

// The worker thread: takes the newest job, hashes it to its end, and waits for
// the next, until the worker is abandoned.
void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker);
