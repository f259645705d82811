// Linux back end of CBatchReader. A batch goes to the kernel through io_uring in
// two rounds: the opens together with the reads on from open files, then, once
// each opened file has been found to be a regular file, the first reads of the
// new files. Closes ride with the next submission. A file is opened as a plain
// descriptor, not a ring-registered one, since only a descriptor can be checked
// with fstat, which costs far less than the statx that io_uring hands to a
// worker thread. Without a ring, one system call at a time.
//
// A ring can be set up and still refuse work: a sandbox's filter refuses
// io_uring_enter, a kernel short of memory turns submissions away time after
// time, a wait fails. At the first refusal the ring is given up for the
// reader's life: what the kernel took is let finish and taken in, and every
// request left undone is done one call at a time.
#include "framework/batch_reader.h"

#include "framework/linux/found_file.h"
#include "framework/plain_read.h"

#include <liburing.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <vector>

namespace
{

// Room for the largest batch a walk sends, with its closes.
constexpr unsigned kRingEntries = 256;
// Tags in an entry's user data: the request's index, or a close's descriptor,
// times 4, plus one of these.
constexpr uint64_t kTagOpen = 0;
constexpr uint64_t kTagRead = 1;
constexpr uint64_t kTagClose = 2;
// A submission turned away for want of room is tried again this many times,
// each after taking in what has completed and a pause twice the last, from
// 1 ms: 63 ms in all, never a busy loop.
constexpr int kSubmitRetries = 6;
// Once the ring is given up, what the kernel took is waited for in pauses of
// 1 ms, at most this many; a request still out then is done again by itself.
constexpr int kDrainPauses = 2000;

void Pause(long nMilliseconds)
{
    timespec pause{nMilliseconds / 1000, (nMilliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace

int plain_file::Open(const CFoundFile& found, unsigned long long* pnLength, int* pnError)
{
    const int fd = OpenFound(found, pnLength);
    if (fd < 0)
        *pnError = errno;
    return fd;
}

long long plain_file::Read(int hFile, unsigned char* pBuffer, size_t nSize,
                           unsigned long long nOffset, size_t* pnAsked)
{
    *pnAsked = nSize;
    ssize_t n;
    do
        n = pread(hFile, pBuffer, nSize, static_cast<off_t>(nOffset));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

void plain_file::Close(int hFile)
{
    close(hFile);
}

int CheckLeftOpen(int hFile, unsigned long long* pnLength)
{
    return CheckOpened(hFile, pnLength);
}

struct CBatchReader::Impl
{
    BatchMode mode;
    bool bRingTried = false;
    bool bRing = false;
    io_uring ring{};
    // Entries queued and not yet taken by the kernel, by their user data, in order.
    std::deque<uint64_t> untaken;
    // Taken, their completions not yet seen.
    unsigned nRequests = 0;
    unsigned nCloses = 0;

    bool EnsureRing();
    void Exit();
    int Submit();
    int Wait(io_uring_cqe** ppCqe);
    io_uring_sqe* NextSqe();
    void Queued(io_uring_sqe* pSqe, uint64_t nData);
    void NoteTaken();
    // Submits what is queued, then takes completions in until every request the
    // kernel took has completed (with bCloses, every close too), calling
    // fnDone(index, tag, result) for each request. False when the ring refused:
    // it has then been given up.
    template <typename Fn> bool SubmitAndReap(Fn fnDone, bool bCloses = false);
    template <typename Fn> void Complete(io_uring_cqe* pCqe, Fn& fnDone);
    // What has completed, without waiting.
    template <typename Fn> void TakeCompleted(Fn& fnDone);
    // The ring refused work: it is given up for good.
    template <typename Fn> void GiveUp(Fn& fnDone);
    void QueueRead(BatchRead& r, size_t i);
    void QueueClose(int fd);
    // The end of a read that the ring carried out; closes a file that has ended.
    void FinishRingRead(BatchRead& r, int nResult);
    void RunRing(BatchRead* pReads, size_t nReads);
};

bool CBatchReader::Impl::EnsureRing()
{
    if (bRingTried)
        return bRing;
    bRingTried = true;
    if (mode == BatchMode::kOneCallAtATime || io_uring_queue_init(kRingEntries, &ring, 0) != 0)
        return false;
    // A kernel too old for any of these is not one to batch with.
    io_uring_probe* pProbe = io_uring_get_probe_ring(&ring);
    bRing = pProbe && io_uring_opcode_supported(pProbe, IORING_OP_OPENAT) &&
            io_uring_opcode_supported(pProbe, IORING_OP_READ) &&
            io_uring_opcode_supported(pProbe, IORING_OP_CLOSE);
    if (pProbe)
        io_uring_free_probe(pProbe);
    if (!bRing)
        io_uring_queue_exit(&ring);
    return bRing;
}

void CBatchReader::Impl::Exit()
{
    if (!bRing)
        return;
    if ((!untaken.empty() || nCloses > 0) && !SubmitAndReap([](size_t, uint64_t, int) {}, true))
        return; // given up, and gone
    io_uring_queue_exit(&ring);
    bRing = false;
}

int CBatchReader::Impl::Submit()
{
    if (mode == BatchMode::kSubmitRefused)
        return -EPERM;
    if (mode == BatchMode::kSubmitBusy)
        return -EAGAIN;
    return io_uring_submit(&ring);
}

int CBatchReader::Impl::Wait(io_uring_cqe** ppCqe)
{
    if (mode == BatchMode::kWaitFails)
        return -EPERM;
    return io_uring_wait_cqe(&ring, ppCqe);
}

io_uring_sqe* CBatchReader::Impl::NextSqe()
{
    io_uring_sqe* pSqe = io_uring_get_sqe(&ring);
    if (!pSqe)
    {
        // Full: what is queued goes now, so that there is room. A refusal is
        // met again at the next submission.
        Submit();
        NoteTaken();
        pSqe = io_uring_get_sqe(&ring);
    }
    return pSqe;
}

void CBatchReader::Impl::Queued(io_uring_sqe* pSqe, uint64_t nData)
{
    pSqe->user_data = nData;
    untaken.push_back(nData);
}

void CBatchReader::Impl::NoteTaken()
{
    // The kernel takes entries in the order queued; what it has not taken is
    // what the ring still holds.
    for (size_t nLeft = io_uring_sq_ready(&ring); untaken.size() > nLeft; untaken.pop_front())
        ++((untaken.front() & 3) == kTagClose ? nCloses : nRequests);
}

template <typename Fn> bool CBatchReader::Impl::SubmitAndReap(Fn fnDone, bool bCloses)
{
    int nRetries = 0;
    while (!untaken.empty())
    {
        int nTaken = Submit();
        NoteTaken();
        if (nTaken > 0)
            continue;
        bool bBusy = nTaken == 0 || nTaken == -EAGAIN || nTaken == -EBUSY || nTaken == -EINTR;
        if (!bBusy || nRetries == kSubmitRetries)
        {
            GiveUp(fnDone);
            return false;
        }
        // EBUSY: completions that the kernel has no room to post wait for these.
        TakeCompleted(fnDone);
        Pause(1L << nRetries++);
    }
    while (nRequests > 0 || (bCloses && nCloses > 0))
    {
        io_uring_cqe* pCqe = nullptr;
        int nResult = Wait(&pCqe);
        if (nResult == -EINTR)
            continue;
        if (nResult != 0)
        {
            GiveUp(fnDone);
            return false;
        }
        Complete(pCqe, fnDone);
    }
    return true;
}

template <typename Fn> void CBatchReader::Impl::Complete(io_uring_cqe* pCqe, Fn& fnDone)
{
    uint64_t nData = pCqe->user_data;
    int nRes = pCqe->res;
    io_uring_cqe_seen(&ring, pCqe);
    if ((nData & 3) == kTagClose)
    {
        --nCloses;
        return;
    }
    --nRequests;
    fnDone(static_cast<size_t>(nData >> 2), nData & 3, nRes);
}

template <typename Fn> void CBatchReader::Impl::TakeCompleted(Fn& fnDone)
{
    // Posted completions are read from the ring's memory, with no system call.
    io_uring_cqe* pCqe = nullptr;
    while ((nRequests > 0 || nCloses > 0) && io_uring_peek_cqe(&ring, &pCqe) == 0)
        Complete(pCqe, fnDone);
}

template <typename Fn> void CBatchReader::Impl::GiveUp(Fn& fnDone)
{
    // From here on closes are plain calls. Closes the kernel never took are
    // done now, the requests it never took by Run. What it took finishes by
    // itself: a descriptor it opens is known only from its completion, and a
    // read it carries out must not land in a buffer after its request has been
    // done again.
    bRing = false;
    for (uint64_t nData : untaken)
        if ((nData & 3) == kTagClose)
            close(static_cast<int>(nData >> 2));
    untaken.clear();
    for (int n = 0; n < kDrainPauses && (nRequests > 0 || nCloses > 0); ++n)
    {
        TakeCompleted(fnDone);
        if (nRequests > 0 || nCloses > 0)
            Pause(1);
    }
    io_uring_queue_exit(&ring);
    nRequests = 0;
    nCloses = 0;
}

void CBatchReader::Impl::QueueRead(BatchRead& r, size_t i)
{
    io_uring_sqe* pSqe = NextSqe();
    if (!pSqe)
        return; // read one call at a time, after the ring
    io_uring_prep_read(pSqe, r.hFile, r.pBuffer, static_cast<unsigned>(r.nSize), r.nOffset);
    Queued(pSqe, (i << 2) | kTagRead);
}

void CBatchReader::Impl::QueueClose(int fd)
{
    io_uring_sqe* pSqe = bRing ? NextSqe() : nullptr;
    if (!pSqe)
    {
        close(fd);
        return;
    }
    io_uring_prep_close(pSqe, fd);
    Queued(pSqe, (static_cast<uint64_t>(fd) << 2) | kTagClose);
}

void CBatchReader::Impl::FinishRingRead(BatchRead& r, int nResult)
{
    // A file opened O_NONBLOCK whose data is not in the page cache: kernels
    // that honour the flag in the ring say EAGAIN where a plain read waits.
    if (nResult == -EAGAIN)
    {
        ReadPlain(r);
        return;
    }
    r.FinishRead(nResult, r.nSize);
    if (r.bEnd)
    {
        QueueClose(r.hFile);
        r.hFile = -1;
    }
}

void CBatchReader::Impl::RunRing(BatchRead* pReads, size_t nReads)
{
    // First round: the opens, and the reads on from files opened before. A
    // request that finds the ring full is done one call at a time after it.
    std::vector<size_t> held;
    for (size_t i = 0; i < nReads; ++i)
    {
        BatchRead& r = pReads[i];
        if (!r.pOpen)
        {
            if (r.nSize > 0)
                QueueRead(r, i);
            continue;
        }
        int nDirFd = HoldFolder(*r.pOpen);
        if (nDirFd < 0)
        {
            r.nError = errno;
            r.stage = BatchRead::kDone;
            continue;
        }
        held.push_back(i);
        io_uring_sqe* pSqe = NextSqe();
        if (!pSqe)
            continue;
        io_uring_prep_openat(pSqe, nDirFd, FoundName(*r.pOpen), kFoundOpenFlags, 0);
        Queued(pSqe, (i << 2) | kTagOpen);
    }
    std::vector<size_t> retry;
    bool bRan = SubmitAndReap(
        [&](size_t i, uint64_t nTag, int nRes)
        {
            BatchRead& r = pReads[i];
            if (nTag == kTagRead)
            {
                FinishRingRead(r, nRes);
                return;
            }
            if (nRes == -EMFILE || nRes == -ENFILE)
            {
                retry.push_back(i);
                return;
            }
            if (nRes < 0)
            {
                r.nError = OpenError(-nRes);
                r.stage = BatchRead::kDone;
                return;
            }
            if (r.bLeaveCheck && r.nSize == 0)
            {
                r.hFile = nRes;
                r.bUnchecked = true;
                r.stage = BatchRead::kDone;
                return;
            }
            r.nError = CheckOpened(nRes, &r.nLength);
            if (r.nError != 0)
            {
                QueueClose(nRes);
                r.stage = BatchRead::kDone;
                return;
            }
            r.hFile = nRes;
            r.stage = r.nSize > 0 ? BatchRead::kOpened : BatchRead::kDone;
        });
    for (size_t i : held)
        ReleaseFolder(*pReads[i].pOpen);
    // Short of descriptors: the search's own open gives back older folders' ones.
    for (size_t i : retry)
        OpenPlain(pReads[i]);
    if (!bRan)
        return;

    // Second round: the first reads of the files just opened.
    for (size_t i = 0; i < nReads; ++i)
        if (pReads[i].pOpen && pReads[i].stage == BatchRead::kOpened)
            QueueRead(pReads[i], i);
    if (!SubmitAndReap([&](size_t i, uint64_t, int nRes) { FinishRingRead(pReads[i], nRes); }))
        return;
    // The closes go in now, so that no descriptor outlives its file's end.
    SubmitAndReap([](size_t, uint64_t, int) {});
}

CBatchReader::CBatchReader(BatchMode mode) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->mode = mode;
}

CBatchReader::~CBatchReader()
{
    m_pImpl->Exit();
}

void CBatchReader::Run(BatchRead* pReads, size_t nReads)
{
    for (size_t i = 0; i < nReads; ++i)
        pReads[i].ClearResults();
    if (m_pImpl->EnsureRing())
        m_pImpl->RunRing(pReads, nReads);
    // Everything without a ring; with one, what it left undone.
    for (size_t i = 0; i < nReads; ++i)
        FinishPlain(pReads[i]);
}

void CBatchReader::Close(int hFile)
{
    if (hFile >= 0)
        close(hFile);
}

BOOL CBatchReader::GiveBackOwnDescriptor()
{
    // A reader not yet used has none, and is not to take one later.
    bool bHad = m_pImpl->bRing;
    m_pImpl->Exit();
    m_pImpl->bRingTried = true;
    return bHad;
}

BOOL CBatchReader::IsBatched() const
{
    return m_pImpl->EnsureRing();
}
