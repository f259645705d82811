// The walk that keeps many files in flight: the reading side walks ahead, opens
// and reads (hashing/read_ahead.h), on its own thread or, taking turns, on the
// worker's; the worker hashes what is read in lanes and tells the window of each
// item in walk order. In what reaches the window, it is the walk that hashes one
// file at a time (hashing/one_file_walk.h).
#include "framework/batch_reader.h"
#include "framework/thread.h"
#include "hashing/hash_worker.h"
#include "hashing/in_order_report.h"
#include "hashing/lane_hasher.h"
#include "hashing/pipeline_exchange.h"
#include "hashing/read_ahead.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <vector>

namespace
{

// The reader thread, one per worker: takes the worker's jobs until the worker
// goes away.
void ReadAheadProc(std::shared_ptr<CPipelineExchange> pExchange)
{
    CPipelineExchange::Job job;
    while (pExchange->WaitForJob(job))
    {
        CReadAhead reader(*pExchange, job.nMostFiles, job.batching, job.plan);
        reader.Run(job.path.c_str(), job.pCheck.get());
    }
}

// Files that the reading side handed over open, shorter than one buffer: read
// here, once they have a lane, and closed. One that has grown since is read to
// its end all the same. One call at a time: a ring here would be a descriptor
// that the reading side could not give back when the walk runs out of them.
class CSmallFileReader
{
public:
    explicit CSmallFileReader(CPipelineExchange& exchange)
        : m_exchange(exchange), m_reader(BatchMode::kOneCallAtATime)
    {
    }
    ~CSmallFileReader()
    {
        for (const Open& open : m_open)
            m_reader.Close(open.hFile);
    }

    void Add(WalkItem* pItem, int hFile) { m_open.push_back({pItem, hFile, 0}); }
    // A file handed over that no item will take, for a job that is dropped.
    void Close(int hFile) { m_reader.Close(hFile); }

    // Reads as many as buffers allow; false when none was read.
    bool Read(CPipelineExchange::Progress& progress)
    {
        if (m_open.empty())
            return false;
        // Only files in a lane: their buffers come back once hashed.
        size_t nLaned = 0;
        while (nLaned < m_open.size() && m_open[nLaned].pItem->iLane >= 0)
            ++nLaned;
        m_exchange.TakeBuffers(m_buffers, nLaned);
        m_reads.clear();
        m_readOpen.clear();
        for (size_t i = 0; i < m_open.size() && !m_buffers.empty(); ++i)
        {
            if (m_open[i].pItem->iLane < 0)
                continue;
            BatchRead read;
            read.hFile = m_open[i].hFile;
            read.nOffset = m_open[i].nOffset;
            read.nLength = m_open[i].pItem->nLength;
            read.pBuffer = m_buffers.back();
            read.nSize = CPipelineExchange::kBufferSize;
            m_buffers.pop_back();
            m_reads.push_back(read);
            m_readOpen.push_back(i);
        }
        m_exchange.GiveBack(m_buffers);
        if (m_reads.empty())
            return false;
        m_reader.Run(m_reads.data(), m_reads.size());
        for (size_t i = 0; i < m_reads.size(); ++i)
        {
            const BatchRead& read = m_reads[i];
            assert(read.stage == BatchRead::kDone && "a request left undone read as a result");
            Open& open = m_open[m_readOpen[i]];
            WalkItem& item = *open.pItem;
            item.pieces.push_back({read.nRead > 0 ? read.pBuffer : nullptr, read.nRead, read.bEnd});
            if (read.nRead == 0)
                m_buffers.push_back(read.pBuffer);
            item.nRead += read.nRead;
            open.nOffset += read.nRead;
            if (read.bEnd)
            {
                item.bReadToEnd = true;
                item.nError = read.nError;
                open.hFile = -1;
                ++progress.nHandedBack;
            }
        }
        m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                    [](const Open& open) { return open.hFile < 0; }),
                     m_open.end());
        m_exchange.GiveBack(m_buffers);
        return true;
    }

private:
    struct Open
    {
        WalkItem* pItem;
        int hFile;
        unsigned long long nOffset;
    };

    CPipelineExchange& m_exchange;
    CBatchReader m_reader;
    std::vector<Open> m_open; // in the order handed over
    std::vector<unsigned char*> m_buffers;
    std::vector<BatchRead> m_reads;
    std::vector<size_t> m_readOpen; // which of m_open each read is for
};

// The items that the walk has sent so far and the window has not been told of in
// full, and what their news means for the lanes.
class CItemsInFlight
{
public:
    CItemsInFlight(CLaneHasher& hasher, CSmallFileReader& smallFiles)
        : m_hasher(hasher), m_smallFiles(smallFiles)
    {
    }

    void ApplyNews(WalkNews& news, CPipelineExchange::Progress& progress)
    {
        if (news.kind == WalkNews::kDone)
        {
            m_bAllSent = true;
            return;
        }
        if (news.kind == WalkNews::kWalked)
        {
            m_items.emplace_back();
            WalkItem& item = m_items.back();
            item.path = std::move(news.path);
            item.realPath = std::move(news.realPath);
            item.name = std::move(news.name);
            item.bFile = news.nError == 0;
            item.nError = news.nError;
            return;
        }
        WalkItem& item = m_items[news.nItem - m_nFirst];
        if (news.kind == WalkNews::kOpened)
        {
            // Checked here, where there is time to spare, before it is read there.
            if (news.hCheck >= 0)
            {
                news.nError = CheckLeftOpen(news.hCheck, &news.nLength);
                m_checked.push_back({news.nItem, news.nLength, news.nError});
            }
            item.bOpened = true;
            item.nLength = news.nLength;
            item.nError = news.nError;
            item.bOpenFailed = news.nError != 0;
            if (item.bOpenFailed)
                ++progress.nFilesDone;
            // One found wanting keeps its place among the files opened.
            if (!item.bOpenFailed || news.hCheck >= 0)
                m_hasher.Add(item.bOpenFailed ? nullptr : &item);
            if (news.hFile >= 0)
                m_smallFiles.Add(&item, news.hFile);
            return;
        }
        item.pieces.push_back({news.pData, news.nSize, news.bLast});
        item.nRead += news.nSize;
        if (news.bLast)
        {
            item.bReadToEnd = true;
            item.nError = news.nError;
        }
    }

    std::deque<WalkItem>& Items() { return m_items; }
    // What was checked for the reading side, to be sent to it.
    std::vector<CheckedFile>& Checked() { return m_checked; }
    void DropFront(size_t n)
    {
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(n));
        m_nFirst += n;
    }
    bool AllShown() const { return m_bAllSent && m_items.empty(); }
    // Drops every item, their buffers into done, for a job that is dropped.
    void DropAll(std::vector<unsigned char*>& done)
    {
        for (WalkItem& item : m_items)
            for (const WalkItem::Piece& piece : item.pieces)
                if (piece.pData)
                    done.push_back(piece.pData);
        m_items.clear();
    }

private:
    CLaneHasher& m_hasher;
    CSmallFileReader& m_smallFiles;
    std::deque<WalkItem> m_items;
    std::vector<CheckedFile> m_checked;
    uint64_t m_nFirst = 0; // the number of the first item kept
    bool m_bAllSent = false;
};

} // namespace

void CHashWorker::HashManyFiles(const char* pszPath,
                                const std::shared_ptr<const CCheckList>& pCheck)
{
    if (m_bAbandoned)
        return;
    if (m_reading == kManyFiles && !m_reader.joinable())
    {
        std::shared_ptr<CPipelineExchange> pExchange = m_pExchange;
        AfxBeginJoinableThread(m_reader, [pExchange] { ReadAheadProc(pExchange); });
    }
    CLaneHasher hasher;
    CSmallFileReader smallFiles(*m_pExchange);
    CItemsInFlight items(hasher, smallFiles);
    CInOrderReport report(m_report, m_bAbandoned);
    // Without a reader thread, this one reads too, taking turns.
    const bool bReaderThread = m_reading == kManyFiles && m_reader.joinable();
    // Twice as many files open as lanes, so that files wait opened for a lane.
    const size_t nMostFiles = 2 * static_cast<size_t>(hasher.Lanes());
    m_pExchange->StartJob({pszPath, nMostFiles, m_batching, m_plan, pCheck}, bReaderThread);
    std::unique_ptr<CReadAhead> pReader;
    if (!bReaderThread)
    {
        pReader = std::make_unique<CReadAhead>(*m_pExchange, nMostFiles, m_batching, m_plan);
        pReader->Start(pszPath, pCheck.get());
    }

    std::vector<WalkNews> news;
    std::vector<unsigned char*> done;
    CPipelineExchange::Progress progress{};
    bool bIdle = false;
    while (!m_bAbandoned)
    {
        bool bRead = pReader && pReader->Step();
        if (!m_pExchange->TakeNews(news, bReaderThread && bIdle))
            break;
        bool bNews = !news.empty();
        for (WalkNews& one : news)
            items.ApplyNews(one, progress);
        news.clear();
        hasher.AssignLanes();
        bool bHashed = smallFiles.Read(progress);
        bHashed |= hasher.Hash(done, progress.nFilesDone);
        progress.nLaned = hasher.Laned();
        size_t nShown = report.ShowInOrder(items.Items());
        items.DropFront(nShown);
        progress.nReported += nShown;
        m_pExchange->GiveBack(done);
        m_pExchange->ReportChecked(items.Checked());
        m_pExchange->Report(progress);
        if (items.AllShown())
            return;
        bIdle = !bNews && !bHashed && nShown == 0;
        assert((bReaderThread || !bIdle || bRead) && "both sides of a job wait for each other");
    }
    // Abandoned: everything in flight is dropped at once.
    hasher.Drop(done);
    items.DropAll(done);
    m_pExchange->TakeNews(news, false);
    for (const WalkNews& one : news)
    {
        smallFiles.Close(one.hFile);
        if (one.pData)
            done.push_back(one.pData);
    }
    m_pExchange->GiveBack(done);
    if (pReader)
        pReader->Abort();
}
