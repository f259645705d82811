// The hashing worker: the queue of paths and the one thread that drains it,
// walking folders and hashing every file it finds.
//
// Everything the worker touches lives in this object, which the main window and
// the worker thread hold together (std::shared_ptr), so a window that closes in
// the middle of a job never leaves the worker with a destroyed object. The
// worker reaches the window only through WindowOps: the current-file field, the
// progress bar, the results pane and message boxes owned by the dialog; and it
// moves m_nCopyState after every result line.
#pragma once

#include "framework/controls.h"
#include "hashing/copy_state.h"
#include "hashing/job_queue.h"

#include <atomic>
#include <cstdio>
#include <memory>

class CFileFind;
struct Md5Context;

class CHashWorker
{
public:
    // pOps: the main dialog's; the controls are named by the dialog's ids.
    explicit CHashWorker(std::shared_ptr<WindowOps> pOps);

    // Any thread; never waits for the worker.
    void EnqueuePath(const char* pszPath);

    // The window is going away: drop what is queued, stop the job in hand at its
    // next chunk or entry without showing anything more, and end the thread.
    void Abandon();

    // Worker thread only: hashes the file that pszPath names, or every file in
    // the folder it names and in all its sub-folders.
    void HashPath(const char* pszPath);

    std::atomic<int> m_nCopyState{STATE_NOTHING_HASHED};

private:
    friend void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker);

    // A failure is reported to the user; the walk goes on either way.
    void HashFile(const CFileFind& entry);
    // Feeds the whole content to pContext while the progress bar follows; the
    // errno of a failure, or 0.
    int HashContent(const CFileFind& entry, FILE* pFile, Md5Context* pContext);
    void AppendResultLine(const unsigned char digest[16], const char* pszName);
    void ShowCurrentFile(const char* pszText);
    void ReportFailure(int nError);

    std::shared_ptr<WindowOps> m_pOps;
    JobQueue m_jobQueue;
    CWnd m_wndDialog;
    CEdit m_ctlCurrentFile;
    CProgressCtrl m_ctlProgress;
    CRichEditCtrl m_ctlResult;
    std::atomic<bool> m_bAbandoned{false};
};

// The worker thread: takes the newest job, hashes it to its end, and waits for
// the next, until the worker is abandoned.
void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker);
