/*
 * Carries a job between the reader side and the hashing side, with one mutex over the shared state
 * and a condition variable for each side. News, with the buffers it carries, goes forward through
 * Publish and TakeNews; used buffers, progress counts and checked files come back through
 * GiveBack, Report and ReportChecked. The limit on buffers in use holds the reader back when
 * hashing falls behind. Senders read the waiting flags under the lock and notify after releasing
 * it.
 */
#include "hashing/pipeline_exchange.h"

#include <algorithm>
#include <cstdlib>

CPipelineExchange::CPipelineExchange(size_t nBuffers) : m_nMaxBuffers(nBuffers) {}

CPipelineExchange::~CPipelineExchange()
{
    for (unsigned char* pBuffer : m_freeBuffers)
        free(pBuffer);
    // Sent by a job that was stopped before the hashing side took it.
    for (const WalkNews& news : m_news)
        free(news.pData);
}

void CPipelineExchange::StartJob(const Job& job, bool bReaderThread)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Without a reader thread m_nJob stays as it is, so a thread sleeping in WaitForJob is not
        // set to work on this job.
        if (bReaderThread)
        {
            m_job = job;
            ++m_nJob;
        }
        m_bStopped = false;
        m_news.clear();
        m_checked.clear();
        m_progress = Progress{};
        m_bProgressSeen = true;
    }
    m_toReader.notify_all();
}

bool CPipelineExchange::WaitForJob(Job& job)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_toReader.wait(lock, [this] { return m_bClosed || m_nJobTaken < m_nJob; });
    if (m_bClosed)
        return false;
    // Jumps to the newest number: a job replaced by another before it was taken is skipped.
    m_nJobTaken = m_nJob;
    job = m_job;
    return true;
}

void CPipelineExchange::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopped = true;
    }
    m_toReader.notify_all();
    m_toHasher.notify_all();
}

void CPipelineExchange::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Unlike m_bStopped, which StartJob clears, this stays set, and WaitForJob returns false
        // from now on.
        m_bClosed = true;
        m_bStopped = true;
    }
    m_toReader.notify_all();
    m_toHasher.notify_all();
}

void CPipelineExchange::TakeBuffers(std::vector<unsigned char*>& buffers, size_t nWanted,
                                    size_t nMostInUse)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Buffers already in the vector count towards nWanted. With a limit of 4 and 3 in use, at most
    // one more is handed out however many are wanted, and the caller may get none.
    const size_t nMost = std::min(nMostInUse, m_nMaxBuffers);
    while (buffers.size() < nWanted && m_nInUse < nMost)
    {
        unsigned char* pBuffer;
        if (!m_freeBuffers.empty())
        {
            pBuffer = m_freeBuffers.back();
            m_freeBuffers.pop_back();
        }
        else if (!(pBuffer = static_cast<unsigned char*>(malloc(kBufferSize))))
            break; // as though all were in use: what is in use comes back
        buffers.push_back(pBuffer);
        ++m_nInUse;
    }
    m_nPeakInUse = std::max(m_nPeakInUse, m_nInUse);
}

bool CPipelineExchange::Publish(std::vector<WalkNews>& news, bool bNow)
{
    // About a batch of opened files, each walked, opened and read.
    constexpr size_t kBatchOfNews = 48;
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // news is left untouched, so the caller still holds its buffers; with nothing to send, the
        // stop goes unreported.
        if (m_bStopped)
            return news.empty();
        if (m_news.empty())
            m_news.swap(news);
        else
            std::move(news.begin(), news.end(), std::back_inserter(m_news));
        // Without bNow a sleeping hashing side is left asleep below 48 items, so a reader about to
        // wait must publish with bNow first, or both sides could sleep.
        bWake = m_bHasherWaits && !m_news.empty() && (bNow || m_news.size() >= kBatchOfNews);
    }
    news.clear();
    if (bWake)
        m_toHasher.notify_one();
    return true;
}

bool CPipelineExchange::TakeProgress(Progress& progress, bool bWait, uint64_t nFilesDone)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Does not wait if something has come in since the last call. nFilesDone holds back Report
    // alone: while waiting for 40, a report of 39 is stored without a wake, but GiveBack and
    // ReportChecked wake the reader at any count.
    if (bWait && !m_bStopped && m_bProgressSeen)
    {
        m_bReaderWaits = true;
        m_nReaderWaitsFor = nFilesDone;
        m_toReader.wait(lock, [this] { return m_bStopped || !m_bProgressSeen; });
        m_bReaderWaits = false;
        m_nReaderWaitsFor = 0;
    }
    progress = m_progress;
    m_bProgressSeen = true;
    return !m_bStopped;
}

void CPipelineExchange::TakeChecked(std::vector<CheckedFile>& checked)
{
    std::lock_guard<std::mutex> lock(m_lock);
    checked.insert(checked.end(), m_checked.begin(), m_checked.end());
    m_checked.clear();
}

bool CPipelineExchange::TakeNews(std::vector<WalkNews>& news, bool bWait)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (bWait && !m_bStopped && m_news.empty())
    {
        m_bHasherWaits = true;
        m_toHasher.wait(lock, [this] { return m_bStopped || !m_news.empty(); });
        m_bHasherWaits = false;
    }
    // Handed over even when stopped, so that the buffers in the news reach the caller, who can
    // give them back.
    if (news.empty())
        news.swap(m_news);
    else
        std::move(m_news.begin(), m_news.end(), std::back_inserter(news));
    m_news.clear();
    return !m_bStopped;
}

void CPipelineExchange::GiveBack(std::vector<unsigned char*>& buffers)
{
    if (buffers.empty())
        return;
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_freeBuffers.insert(m_freeBuffers.end(), buffers.begin(), buffers.end());
        // Only buffers from TakeBuffers may come here, once each, or the count in use goes wrong.
        m_nInUse -= buffers.size();
        m_bProgressSeen = false;
        bWake = m_bReaderWaits;
    }
    buffers.clear();
    if (bWake)
        m_toReader.notify_one();
}

void CPipelineExchange::Report(const Progress& progress)
{
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (progress.nFilesDone == m_progress.nFilesDone &&
            progress.nReported == m_progress.nReported &&
            progress.nHandedBack == m_progress.nHandedBack && progress.nLaned == m_progress.nLaned)
            return;
        m_progress = progress;
        // A reader waiting for room for more files sleeps on until there is
        // room for a batch.
        if (progress.nFilesDone < m_nReaderWaitsFor)
            return;
        m_bProgressSeen = false;
        bWake = m_bReaderWaits;
    }
    if (bWake)
        m_toReader.notify_one();
}

void CPipelineExchange::ReportChecked(std::vector<CheckedFile>& checked)
{
    if (checked.empty())
        return;
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_checked.insert(m_checked.end(), checked.begin(), checked.end());
        m_bProgressSeen = false;
        bWake = m_bReaderWaits;
    }
    checked.clear();
    if (bWake)
        m_toReader.notify_one();
}

// Counts buffers, not bytes, and spans all jobs, as StartJob does not reset it.
size_t CPipelineExchange::PeakBuffers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPeakInUse;
}

void CPipelineExchange::NoteLongFilesAtOnce(size_t nFiles)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_nMostLongFilesAtOnce = std::max(m_nMostLongFilesAtOnce, nFiles);
}

size_t CPipelineExchange::MostLongFilesAtOnce() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nMostLongFilesAtOnce;
}
