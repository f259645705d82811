#include "hashing/read_ahead.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace
{

// New files opened in one batch: the files in flight are then read on in the
// next batch while the hashing side takes in this one's.
constexpr size_t kOpensPerBatch = 16;
// Pieces of each file read ahead of its lane.
constexpr size_t kPiecesAhead = 4;
// Pieces of a file read alone asked of the system at a time: the one read and the next.
constexpr unsigned long long kAloneAskedAhead = 2;
// Files handed over and not yet read by the hashing side, past which new short
// files are read here: the two threads then share the reading as each has time.
constexpr uint64_t kHandedOverWaiting = 16;
// Files open at once where the hashing side checks them, for each one otherwise.
constexpr size_t kChecksAhead = 4;
// Files handed over for each one asked whether it is in memory.
constexpr unsigned kColdProbeEvery = 16;

template <typename Waiting> bool LaterOnDisk(const Waiting& a, const Waiting& b)
{
    if (a.nFolder != b.nFolder)
        return a.nFolder > b.nFolder;
    return a.nDiskOrder != b.nDiskOrder ? a.nDiskOrder > b.nDiskOrder : a.nItem > b.nItem;
}

bool IsShortOfDescriptors(int nError)
{
    return nError == EMFILE || nError == ENFILE;
}

} // namespace

CReadAhead::CReadAhead(CPipelineExchange& exchange, size_t nMostFiles, BatchMode batching,
                       ReadPlanChoice plan)
    : m_exchange(exchange), m_nMostFiles(nMostFiles), m_plan(plan), m_reader(batching)
{
}

bool CReadAhead::ReadAlone(const File& file) const
{
    switch (m_plan.rule)
    {
    case kPlanAlwaysTogether:
        return false;
    case kPlanAlwaysOneAtATime:
        return true;
    case kPlanByStorage:
        break;
    }
    return file.bAsked && ChooseReadPlan(file.storage, m_aloneRate) == kLongFilesOneAtATime;
}

CReadAhead::~CReadAhead()
{
    Abort();
}

void CReadAhead::Start(const char* pszPath, const CCheckList* pCheck)
{
    if (pCheck)
        m_walk.Start(pCheck);
    else
        m_walk.Start(pszPath);
}

void CReadAhead::Run(const char* pszPath, const CCheckList* pCheck)
{
    Start(pszPath, pCheck);
    while (!m_bDone)
    {
        if (Step())
            continue;
        // Nothing to do until the hashing side gets on: what is sent goes now. With
        // every file in flight handed over, there is nothing to do until room for
        // a batch of new files.
        if (!m_exchange.Publish(m_news, true))
        {
            Abort();
            return;
        }
        uint64_t nFilesDone = 0;
        const size_t nMostFiles = MostFilesTaken();
        if (m_inFlight.empty() && m_nFilesTaken - m_progress.nFilesDone >= nMostFiles)
            nFilesDone = m_nFilesTaken - nMostFiles + std::min(nMostFiles, kOpensPerBatch);
        if (!m_exchange.TakeProgress(m_progress, true, nFilesDone))
        {
            Abort();
            return;
        }
    }
}

void CReadAhead::Abort()
{
    for (File& file : m_inFlight)
        m_reader.Close(file.hFile);
    m_inFlight.clear();
    m_onward.clear();
    m_behind.clear();
    m_waiting.clear();
    m_freeSlots.clear();
    // News the stopped job no longer takes: its files and buffers are still ours.
    for (const WalkNews& news : m_news)
    {
        m_reader.Close(news.hFile);
        if (news.pData)
            m_buffers.push_back(news.pData);
    }
    m_news.clear();
    m_exchange.GiveBack(m_buffers);
    m_bDone = true;
}

void CReadAhead::Send(WalkNews::Kind kind, uint64_t nItem)
{
    m_news.emplace_back();
    m_news.back().kind = kind;
    m_news.back().nItem = nItem;
}

bool CReadAhead::HoldsDescriptors() const
{
    return m_nHandedOver > m_progress.nHandedBack ||
           std::any_of(m_inFlight.begin(), m_inFlight.end(),
                       [](const File& file) { return file.hFile >= 0; });
}

bool CReadAhead::WalkToNextFile()
{
    // Where order costs nothing, a short walk ahead keeps fewer entries in memory.
    size_t nPool = m_bStorageKnown && !m_bShortInTurn ? m_nMostFiles : kPoolFiles;
    if (m_bWalkOver || m_onward.size() + m_behind.size() >= nPool)
        return false;
    if (m_bListingWaits)
    {
        if (!m_inFlight.empty() || HoldsDescriptors())
            return false;
        m_bListingWaits = false;
        m_walk.RetryListing();
    }
    while (m_nItems - m_progress.nReported < kMostAhead)
    {
        switch (m_walk.Next())
        {
        case CWalkAhead::kEnd:
            m_bWalkOver = true;
            return false;
        case CWalkAhead::kUnlisted:
            if (IsShortOfDescriptors(m_walk.UnlistedError()))
            {
                if (!m_inFlight.empty() || HoldsDescriptors())
                {
                    m_bListingWaits = true;
                    return false;
                }
                if (m_reader.GiveBackOwnDescriptor())
                {
                    m_walk.RetryListing();
                    continue;
                }
            }
            Send(WalkNews::kWalked, m_nItems++);
            m_news.back().path = m_walk.UnlistedPath();
            m_news.back().nError = m_walk.UnlistedError();
            continue;
        case CWalkAhead::kFile:
            break;
        }
        const CFileFind& search = m_walk.Current();
        Send(WalkNews::kWalked, m_nItems);
        m_news.back().path = search.GetFilePath();
        // Mostly the path itself (on Linux always): kept only where it differs.
        const char* pszRealPath = search.GetRealPath();
        if (m_news.back().path != pszRealPath)
            m_news.back().realPath = pszRealPath;
        m_news.back().name = search.GetFileName();
        // Where the platform gives no order (0), the walk's stands, sub-folders too.
        const unsigned long long nDiskOrder = search.GetDiskOrder();
        Waiting waiting{nDiskOrder != 0 ? m_walk.CurrentListing() : 0, nDiskOrder, m_nItems, 0};
        if (m_freeSlots.empty())
        {
            waiting.iSlot = m_waiting.size();
            m_waiting.emplace_back();
        }
        else
        {
            waiting.iSlot = m_freeSlots.back();
            m_freeSlots.pop_back();
        }
        File& file = m_waiting[waiting.iSlot];
        file = File{};
        file.nItem = m_nItems++;
        file.found = search.GetFoundFile();
        bool bOnward = waiting.nFolder != m_nLastFolder ? waiting.nFolder > m_nLastFolder
                                                        : waiting.nDiskOrder >= m_nLastOrder;
        std::vector<Waiting>& pool = bOnward ? m_onward : m_behind;
        pool.push_back(waiting);
        std::push_heap(pool.begin(), pool.end(), LaterOnDisk<Waiting>);
        return true;
    }
    return false;
}

CReadAhead::File* CReadAhead::NextToOpen()
{
    if (m_nFilesTaken - m_progress.nFilesDone >= MostFilesTaken())
        return nullptr;
    while (WalkToNextFile())
    {
    }
    if (m_onward.empty())
        m_onward.swap(m_behind);
    if (m_onward.empty())
        return nullptr;
    std::pop_heap(m_onward.begin(), m_onward.end(), LaterOnDisk<Waiting>);
    const Waiting next = m_onward.back();
    m_onward.pop_back();
    m_inFlight.push_back(std::move(m_waiting[next.iSlot]));
    m_freeSlots.push_back(next.iSlot);
    m_nLastFolder = next.nFolder;
    m_nLastOrder = next.nDiskOrder;
    ++m_nFilesTaken;
    return &m_inFlight.back();
}

void CReadAhead::AskAhead(File& file, unsigned long long nFrom)
{
    // The piece wanted, and then the one after it, so that the disk has the
    // next request waiting as it ends one, as behind the kernel's own
    // read-ahead. One piece a call, as a read is planned and as one ends: the
    // requests reach the disk one after another, in the file's order.
    const unsigned long long nTo =
        std::min(file.nLength, nFrom + kAloneAskedAhead * CPipelineExchange::kBufferSize);
    file.nAskedTo = std::max(file.nAskedTo, nFrom);
    if (file.nAskedTo >= nTo)
        return;
    AdviseWillNeed(file.hFile, file.nAskedTo, CPipelineExchange::kBufferSize);
    file.nAskedTo += CPipelineExchange::kBufferSize;
}

void CReadAhead::Plan(File& file, unsigned char* pBuffer)
{
    BatchRead read;
    if (!file.bOpened)
    {
        // Without a buffer, read once its length says who reads it.
        read.pOpen = &file.found;
        read.pBuffer = pBuffer;
        read.nSize = pBuffer ? CPipelineExchange::kBufferSize : 0;
        read.bLeaveCheck = !pBuffer && m_bChecksThere;
    }
    else
    {
        if (!pBuffer)
        {
            if (m_buffers.empty())
                return;
            pBuffer = m_buffers.back();
            m_buffers.pop_back();
        }
        read.hFile = file.hFile;
        read.nOffset = file.nOffset;
        read.nLength = file.nLength;
        read.pBuffer = pBuffer;
        read.nSize = CPipelineExchange::kBufferSize;
    }
    m_reads.push_back(read);
    m_readFiles.push_back(&file);
}

bool CReadAhead::Step()
{
    if (m_bDone)
        return false;
    if (!m_exchange.TakeProgress(m_progress, false))
    {
        Abort();
        return false;
    }
    TakeChecked();
    m_reads.clear();
    m_readFiles.clear();
    // A buffer for every file being read here, and a few pieces of each ahead of
    // the lanes: enough to keep them fed, as memory does not grow with the files.
    size_t nReading = static_cast<size_t>(std::count_if(
        m_inFlight.begin(), m_inFlight.end(),
        [this](const File& file)
        { return file.bOpened && !file.bAwaitingCheck && file.nOpened < m_progress.nLaned; }));
    m_exchange.TakeBuffers(m_buffers, nReading, kPiecesAhead * nReading);

    // Reads on first, round the files in turn, so that each lane gets its next
    // piece while buffers last. Of the files read alone, only the first in walk
    // order is read; the others wait for its end.
    size_t nInFlight = m_inFlight.size();
    File* pAlone = nullptr;
    for (File& file : m_inFlight)
        if (file.bOpened && file.nOpened < m_progress.nLaned && ReadAlone(file) &&
            (!pAlone || file.nItem < pAlone->nItem))
            pAlone = &file;
    if (pAlone && !pAlone->bAdvised && pAlone->hFile >= 0)
    {
        AdviseSequential(pAlone->hFile);
        pAlone->bAdvised = true;
    }
    for (size_t n = 0; n < nInFlight && !m_buffers.empty(); ++n)
    {
        File& file = m_inFlight[(m_iNextRead + n) % nInFlight];
        if (&file == pAlone)
        {
            Plan(file);
            if (!m_readFiles.empty() && m_readFiles.back() == &file)
                AskAhead(file, file.nOffset);
        }
        else if (file.bOpened && !file.bAwaitingCheck && file.nOpened < m_progress.nLaned &&
                 !ReadAlone(file))
            Plan(file);
    }
    m_iNextRead = nInFlight > 0 ? (m_iNextRead + 1) % nInFlight : 0;
    // Short files checked by the hashing side may be read on here too: not counted.
    const size_t nLongFiles = static_cast<size_t>(
        std::count_if(m_readFiles.begin(), m_readFiles.end(), [](const File* pFile)
                      { return pFile->nLength >= CPipelineExchange::kBufferSize; }));
    if (nLongFiles > m_nMostLongFilesAtOnce)
    {
        m_nMostLongFilesAtOnce = nLongFiles;
        m_exchange.NoteLongFilesAtOnce(m_nMostLongFilesAtOnce);
    }

    // An open short of descriptors is tried again alone, once no other file in
    // flight holds one; until then nothing new is opened.
    auto retry = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                              [](const File& file) { return file.bRetry; });
    if (retry != m_inFlight.end())
    {
        if (!HoldsDescriptors())
            Plan(*retry);
    }
    else
    {
        // Short files are read here where they are in memory (InMemory), or
        // where the hashing side has enough of those handed to it waiting;
        // elsewhere they are handed over. Such a first piece is read before its
        // file has a lane, so these take at most three quarters of the buffers,
        // and files in lanes always have the rest; half left lanes waiting for
        // pieces. One batch of opens in kColdProbeEvery is handed over all the
        // same, so that a file of it is asked whether the tree is still in memory.
        m_bChecksThere = InMemory() && m_nBatchesSinceProbe < kColdProbeEvery;
        if (m_bChecksThere)
            PlanCheckedFiles();
        else if (!m_bShortInTurn && m_nHandedOver - m_progress.nHandedBack >= kHandedOverWaiting)
            m_exchange.TakeBuffers(m_firstBuffers, kOpensPerBatch, MostFirstPieces());
        size_t nOpens = 0;
        for (; nOpens < kOpensPerBatch; ++nOpens)
        {
            File* pNext = NextToOpen();
            if (!pNext)
                break;
            unsigned char* pFirst = nullptr;
            if (!m_firstBuffers.empty())
            {
                pFirst = m_firstBuffers.back();
                m_firstBuffers.pop_back();
            }
            Plan(*pNext, pFirst);
        }
        m_exchange.GiveBack(m_firstBuffers);
        if (nOpens > 0 && InMemory())
        {
            m_nBatchesSinceProbe = m_bChecksThere ? m_nBatchesSinceProbe + 1 : 0;
            if (!m_bChecksThere)
                m_nUntilColdProbe = 0; // the probe: its first file handed over is asked
        }
    }
    // The walk keeps the pool full while files are opened.
    while (WalkToNextFile())
    {
    }

    bool bWorked = !m_reads.empty() || !m_news.empty();
    if (!m_reads.empty())
    {
        // The rate of a file read alone tells whether its storage needs that care.
        double start = MonotonicSeconds();
        m_reader.Run(m_reads.data(), m_reads.size());
        for (size_t i = 0; i < m_reads.size(); ++i)
            if (!m_reads[i].pOpen && m_readFiles[i] == pAlone)
            {
                m_aloneRate.nBytes += m_reads[i].nRead;
                m_aloneRate.seconds += MonotonicSeconds() - start;
                // The next piece is on its way while this one goes to the lanes.
                if (!m_reads[i].bEnd)
                    AskAhead(*pAlone, m_reads[i].nOffset + m_reads[i].nRead);
            }
        // Long files read faster than a head allows: short ones need no care either.
        if (m_bShortInTurn && m_plan.rule == kPlanByStorage)
            m_bShortInTurn = ChooseReadPlan(m_firstStorage, m_aloneRate) == kLongFilesOneAtATime;
        TakeBatchResults();
    }
    if (m_bWalkOver && m_inFlight.empty() && m_onward.empty() && m_behind.empty())
    {
        Send(WalkNews::kDone, m_nItems);
        m_bDone = true;
        bWorked = true;
    }
    if (!m_exchange.Publish(m_news, m_bDone))
    {
        Abort();
        return false;
    }
    return bWorked;
}

size_t CReadAhead::MostFilesTaken() const
{
    // Files on their way to be checked wait for the hashing side's next look:
    // more of them keep both sides busy meanwhile.
    return InMemory() ? kChecksAhead * m_nMostFiles : m_nMostFiles;
}

size_t CReadAhead::MostFirstPieces() const
{
    return m_exchange.MostBuffers() * 3 / 4;
}

void CReadAhead::TakeChecked()
{
    m_exchange.TakeChecked(m_checked);
    if (m_checked.empty())
        return;
    // They come in the order sent, which is the order opened.
    auto next = m_inFlight.begin();
    for (const CheckedFile& checked : m_checked)
    {
        auto isIt = [&checked](const File& file)
        { return file.bAwaitingCheck && file.nItem == checked.nItem; };
        auto it = std::find_if(next, m_inFlight.end(), isIt);
        if (it == m_inFlight.end())
            it = std::find_if(m_inFlight.begin(), m_inFlight.end(), isIt);
        if (it == m_inFlight.end())
            continue;
        next = it + 1;
        it->bAwaitingCheck = false;
        it->nLength = checked.nLength;
        if (checked.nError != 0)
        {
            // The hashing side has told the window; the file is only closed here.
            m_reader.Close(it->hFile);
            it->hFile = -1;
            it->bEnded = true;
        }
    }
    m_checked.clear();
    m_inFlight.erase(std::remove_if(m_inFlight.begin(), m_inFlight.end(),
                                    [](const File& file) { return file.bEnded; }),
                     m_inFlight.end());
}

void CReadAhead::PlanCheckedFiles()
{
    // Files in lanes are read on with the rest; these wait for none.
    auto isWaiting = [this](const File& file)
    {
        return file.bOpened && !file.bAwaitingCheck && file.nOffset == 0 &&
               file.nOpened >= m_progress.nLaned &&
               file.nLength < CPipelineExchange::kBufferSize;
    };
    const size_t nWaiting =
        static_cast<size_t>(std::count_if(m_inFlight.begin(), m_inFlight.end(), isWaiting));
    if (nWaiting == 0)
        return;
    m_exchange.TakeBuffers(m_firstBuffers, nWaiting, MostFirstPieces());
    for (File& file : m_inFlight)
    {
        if (m_firstBuffers.empty())
            break;
        if (!isWaiting(file))
            continue;
        Plan(file, m_firstBuffers.back());
        m_firstBuffers.pop_back();
    }
    m_exchange.GiveBack(m_firstBuffers);
}

bool CReadAhead::InMemory() const
{
    return !m_bShortInTurn && !m_bMayBeCold && m_reader.IsBatched();
}

bool CReadAhead::MayBeCold(int hFile)
{
    // A tree is mostly in memory or mostly not: one file in kColdProbeEvery is
    // asked, and the hint, a system call for every file, is given while the
    // last one asked was not in memory.
    if (m_nUntilColdProbe > 0)
    {
        --m_nUntilColdProbe;
        return m_bMayBeCold;
    }
    m_nUntilColdProbe = kColdProbeEvery - 1;
    m_bMayBeCold = QueryCached(hFile, 0) != kCachedYes;
    return m_bMayBeCold;
}

void CReadAhead::LearnStorage(int hFile)
{
    m_bStorageKnown = true;
    switch (m_plan.rule)
    {
    case kPlanAlwaysTogether:
        return;
    case kPlanAlwaysOneAtATime:
        m_bShortInTurn = true;
        return;
    case kPlanByStorage:
        break;
    }
    m_firstStorage = m_plan.pfnQuery(hFile, 0);
    m_bShortInTurn = ChooseReadPlan(m_firstStorage, m_aloneRate) == kLongFilesOneAtATime;
}

void CReadAhead::TakeBatchResults()
{
    std::vector<size_t> failed; // opens short of descriptors
    for (size_t i = 0; i < m_reads.size(); ++i)
    {
        BatchRead& read = m_reads[i];
        File& file = *m_readFiles[i];
        assert(read.stage == BatchRead::kDone && "a request left undone read as a result");
        if (read.pOpen)
        {
            if (read.hFile < 0 && !read.bEnd)
            {
                if (read.pBuffer)
                    m_buffers.push_back(read.pBuffer);
                if (IsShortOfDescriptors(read.nError))
                {
                    failed.push_back(i);
                    continue;
                }
                Send(WalkNews::kOpened, file.nItem);
                m_news.back().nError = read.nError;
                file.bEnded = true;
                continue;
            }
            if (!m_bStorageKnown)
                LearnStorage(read.hFile);
            file.bOpened = true;
            file.nLength = read.nLength;
            file.bRetry = false;
            file.nOpened = m_nOpened++;
            Send(WalkNews::kOpened, file.nItem);
            m_news.back().nLength = read.nLength;
            if (read.bUnchecked)
            {
                m_news.back().hCheck = read.hFile;
                file.hFile = read.hFile;
                file.bAwaitingCheck = true;
                continue;
            }
            if (!read.pBuffer && read.nLength < CPipelineExchange::kBufferSize)
            {
                m_news.back().hFile = read.hFile;
                // Its bytes are on their way while the hashing side gets to it:
                // from a cold disk, its one read then no longer waits alone. Not
                // where the head would go back and forth between such reads.
                if (!m_bShortInTurn && MayBeCold(read.hFile))
                    AdviseWillNeed(read.hFile);
                ++m_nHandedOver;
                file.bEnded = true;
                continue;
            }
        }
        file.hFile = read.hFile;
        // A file read on here is long: its storage says how.
        if (read.hFile >= 0 && !file.bAsked && m_plan.rule == kPlanByStorage)
        {
            file.storage = m_plan.pfnQuery(read.hFile, file.nOffset + read.nRead);
            file.bAsked = true;
        }
        if (!read.pBuffer)
            continue;
        Send(WalkNews::kPiece, file.nItem);
        WalkNews& piece = m_news.back();
        piece.nSize = read.nRead;
        piece.bLast = read.bEnd;
        piece.nError = read.bEnd ? read.nError : 0;
        if (read.nRead > 0)
            piece.pData = read.pBuffer;
        else
            m_buffers.push_back(read.pBuffer);
        file.nOffset += read.nRead;
        file.bEnded = read.bEnd;
    }
    // Files still in flight will give their descriptors back; with none, the
    // reader's own is the last to be had.
    bool bWait = HoldsDescriptors();
    for (size_t i : failed)
    {
        File& file = *m_readFiles[i];
        // A later file waits for an earlier one tried again.
        if (bWait || m_reader.GiveBackOwnDescriptor())
        {
            file.bRetry = true;
            bWait = true;
            continue;
        }
        Send(WalkNews::kOpened, file.nItem);
        m_news.back().nError = m_reads[i].nError;
        file.bEnded = true;
    }
    m_inFlight.erase(std::remove_if(m_inFlight.begin(), m_inFlight.end(),
                                    [](const File& file) { return file.bEnded; }),
                     m_inFlight.end());
}
