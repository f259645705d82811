/*
 * Runs queued jobs on a worker thread: hashing what lies under a path, or checking files against a
 * checksum list. HashWorkerProc takes the jobs and sends them to HashPath or CheckFile; m_reading
 * then decides between the one-file walk and the pipeline. Both walks report through m_report, and
 * m_bAbandoned is the stop flag they share with the code that shows boxes.
 */
#include "hashing/hash_worker.h"

#include "hashing/check_run.h"
#include "hashing/checksum_file.h"
#include "hashing/error_reason.h"
#include "hashing/one_file_walk.h"
#include "hashing/pipeline_exchange.h"
#include "res/resource.h"

namespace
{
// Read buffers in use at once, at most: enough for every lane to have its next
// piece waiting while the last is hashed.
constexpr size_t kReadBuffers = 64;
const char kOpenFailedText[] = "啊嘞，这个文件打不开：";
} // namespace

// m_report is built from the control wrappers before they are bound, so the binding in the body
// has to be done before the first report.
CHashWorker::CHashWorker(std::shared_ptr<WindowOpTarget> pOps)
    : m_pOps(std::move(pOps)), m_report(m_wndDialog, m_ctlCurrentFile, m_ctlProgress, m_ctlResult),
      m_pExchange(std::make_shared<CPipelineExchange>(kReadBuffers))
{
    m_wndDialog.Bind(m_pOps.get(), 0);
    m_ctlCurrentFile.Bind(m_pOps.get(), IDC_CURRENT_FILE);
    m_ctlProgress.Bind(m_pOps.get(), IDC_PROGRESS);
    m_ctlResult.Bind(m_pOps.get(), IDC_RESULT_EDIT);
}

CHashWorker::~CHashWorker()
{
    // The reader thread sees it and ends; m_reader joins it as it goes.
    m_pExchange->Close();
}

void CHashWorker::EnqueuePath(const char* pszPath)
{
    m_jobQueue.EnqueuePath(pszPath);
}

void CHashWorker::EnqueueCheck(CheckRequest request)
{
    m_jobQueue.EnqueueCheck(std::make_shared<const CheckRequest>(std::move(request)));
}

void CHashWorker::Abandon()
{
    // Raised before the closes: a worker that they wake tests this flag before it shows a closing
    // box.
    m_bAbandoned = true;
    m_jobQueue.Close();
    m_pExchange->Close();
}

void CHashWorker::SetReading(Reading reading, BatchMode batching, ReadPlanChoice plan)
{
    // Read when a job starts, so a change counts from the next job on.
    m_reading = reading;
    m_batching = batching;
    m_plan = plan;
}

size_t CHashWorker::PeakBufferBytes() const
{
    return m_pExchange->PeakBuffers() * CPipelineExchange::kBufferSize;
}

size_t CHashWorker::MostLongFilesAtOnce() const
{
    return m_pExchange->MostLongFilesAtOnce();
}

void CHashWorker::HashPath(const char* pszPath)
{
    if (m_reading == kOneFileAtATime)
        COneFileWalk(m_report, m_bAbandoned).Run(pszPath, nullptr);
    else
        HashManyFiles(pszPath, nullptr);
}

void CHashWorker::CheckFile(const CheckRequest& request)
{
    std::vector<ChecksumList> blocks;
    const int nError =
        ReadChecksumFile(request.path.c_str(), m_bAbandoned, blocks,
                         request.nBlockEntries > 0 ? request.nBlockEntries : kChecksumBlockEntries);
    // Tested before nError, so that an abandoned read brings up no error box.
    if (m_bAbandoned)
        return;
    if (nError != 0)
    {
        m_wndDialog.MessageBox((kOpenFailedText + ErrorReason(nError)).c_str());
        return;
    }
    // An empty list or one with no line read is told by the closing box.
    CheckFiles(std::make_shared<const CCheckList>(
        std::move(blocks), request.pathUtf8, request.utf8ToStored, request.names, request.style));
}

// The list is shared because the pipeline's job keeps its own reference to it. The path is empty,
// as the list names the files.
void CHashWorker::CheckFiles(std::shared_ptr<const CCheckList> pCheck)
{
    CCheckRun check(pCheck);
    m_report.SetCheck(&check);
    if (m_reading == kOneFileAtATime)
        COneFileWalk(m_report, m_bAbandoned).Run("", pCheck.get());
    else
        HashManyFiles("", pCheck);
    // check lives on this stack frame, so the report must let go of it before the return.
    m_report.SetCheck(nullptr);
    if (!m_bAbandoned)
        m_wndDialog.MessageBox(check.Text().c_str());
}

void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker)
{
    // A null job ends the thread. The shared pointer keeps the worker alive until then, and a job
    // taken here is freed here, after its walk has finished with the path.
    while (HashJob* pJob = pWorker->m_jobQueue.TakeJob())
    {
        if (pJob->pCheck)
            pWorker->CheckFile(*pJob->pCheck);
        else
            pWorker->HashPath(pJob->pszPath);
        FreeHashJob(pJob);
    }
}
