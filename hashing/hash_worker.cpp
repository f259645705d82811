#include "hashing/hash_worker.h"

#include "res/resource.h"

CHashWorker::CHashWorker(std::shared_ptr<WindowOps> pOps) : m_pOps(std::move(pOps))
{
    m_wndDialog.Bind(m_pOps.get(), 0);
    m_ctlCurrentFile.Bind(m_pOps.get(), IDC_CURRENT_FILE);
    m_ctlProgress.Bind(m_pOps.get(), IDC_PROGRESS);
    m_ctlResult.Bind(m_pOps.get(), IDC_RESULT_EDIT);
}

void CHashWorker::EnqueuePath(const char* pszPath)
{
    m_jobQueue.EnqueuePath(pszPath);
}

void CHashWorker::Abandon()
{
    m_bAbandoned = true;
    m_jobQueue.Close();
}

void HashWorkerProc(std::shared_ptr<CHashWorker> pWorker)
{
    while (HashJob* pJob = pWorker->m_jobQueue.TakeJob())
    {
        pWorker->HashPath(pJob->pszPath);
        FreeHashJob(pJob);
    }
}
