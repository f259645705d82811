// Linux back end of CBatchReader. A batch goes to the kernel through io_uring in
// two rounds: the opens together with the reads on from open files, then, once
// each opened file has been found to be a regular file, the first reads of the
// new files. Closes ride with the next submission. A file is opened as a plain
// descriptor, not a ring-registered one, since only a descriptor can be checked
// with fstat, which costs far less than the statx that io_uring hands to a
// worker thread. Without a ring, one system call at a time.
#include "framework/batch_reader.h"

#include "framework/posix/found_file.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace
{

// Room for the largest batch a walk sends, with its closes.
constexpr unsigned kRingEntries = 256;
// Tags in a completion's user data: the request's index times 4, plus one of these.
constexpr uint64_t kTagOpen = 0;
constexpr uint64_t kTagRead = 1;
constexpr uint64_t kTagClose = 2;

// The end of a read that gave nResult (bytes, or -errno) for r.
void FinishRead(BatchRead& r, long nResult)
{
    if (nResult < 0)
    {
        r.nError = static_cast<int>(-nResult);
        r.bEnd = true;
    }
    else
    {
        r.nRead = static_cast<size_t>(nResult);
        r.bEnd = r.nRead == 0 || (r.nRead < r.nSize && r.nOffset + r.nRead == r.nLength);
    }
}

void ReadPlain(BatchRead& r)
{
    ssize_t n;
    do
        n = pread(r.hFile, r.pBuffer, r.nSize, static_cast<off_t>(r.nOffset));
    while (n < 0 && errno == EINTR);
    FinishRead(r, n < 0 ? -errno : n);
    if (r.bEnd)
    {
        close(r.hFile);
        r.hFile = -1;
    }
}

void OpenPlain(BatchRead& r)
{
    r.hFile = OpenFound(*r.pOpen, &r.nLength);
    if (r.hFile < 0)
        r.nError = errno;
}

} // namespace

struct CBatchReader::Impl
{
    bool bWantRing;
    bool bRingTried = false;
    bool bRing = false;
    io_uring ring{};
    unsigned nCloses = 0; // submitted, not yet seen complete

    bool EnsureRing();
    void Exit();
    io_uring_sqe* NextSqe();
    // Submits what is queued and waits for nWanted completions other than
    // closes, calling fnDone(index, tag, result) for each; with none wanted,
    // waits for the closes.
    template <typename Fn> void SubmitAndReap(unsigned nWanted, Fn fnDone);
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
    if (!bWantRing || io_uring_queue_init(kRingEntries, &ring, 0) != 0)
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
    if (nCloses > 0)
        SubmitAndReap(0, [](size_t, uint64_t, int) {});
    io_uring_queue_exit(&ring);
    bRing = false;
}

io_uring_sqe* CBatchReader::Impl::NextSqe()
{
    io_uring_sqe* pSqe = io_uring_get_sqe(&ring);
    if (!pSqe)
    {
        // Full: what is queued goes now, so that there is room.
        io_uring_submit(&ring);
        pSqe = io_uring_get_sqe(&ring);
    }
    return pSqe;
}

template <typename Fn> void CBatchReader::Impl::SubmitAndReap(unsigned nWanted, Fn fnDone)
{
    int nSubmitted;
    do
        nSubmitted = io_uring_submit(&ring);
    while (nSubmitted == -EINTR || nSubmitted == -EAGAIN);
    // Closes finish as they go in; their completions are taken as they come, and
    // waited for only when the ring is given up.
    const bool bDrain = nWanted == 0;
    while (nWanted > 0 || (bDrain && nCloses > 0))
    {
        io_uring_cqe* pCqe = nullptr;
        int nResult = io_uring_wait_cqe(&ring, &pCqe);
        if (nResult == -EINTR)
            continue;
        if (nResult != 0)
            break; // the ring itself has failed; nothing more will come
        uint64_t nData = pCqe->user_data;
        int nRes = pCqe->res;
        io_uring_cqe_seen(&ring, pCqe);
        if ((nData & 3) == kTagClose)
        {
            --nCloses;
            continue;
        }
        --nWanted;
        fnDone(static_cast<size_t>(nData >> 2), nData & 3, nRes);
    }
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
    FinishRead(r, nResult);
    if (r.bEnd)
    {
        QueueClose(r.hFile);
        r.hFile = -1;
    }
}

void CBatchReader::Impl::QueueClose(int fd)
{
    io_uring_sqe* pSqe = NextSqe();
    if (!pSqe)
    {
        close(fd);
        return;
    }
    io_uring_prep_close(pSqe, fd);
    pSqe->user_data = kTagClose;
    ++nCloses;
}

void CBatchReader::Impl::RunRing(BatchRead* pReads, size_t nReads)
{
    // First round: the opens, and the reads on from files opened before.
    std::vector<size_t> held;
    unsigned nWanted = 0;
    for (size_t i = 0; i < nReads; ++i)
    {
        BatchRead& r = pReads[i];
        io_uring_sqe* pSqe;
        if (r.pOpen)
        {
            int nDirFd = HoldFolder(*r.pOpen);
            if (nDirFd < 0)
            {
                r.nError = errno;
                continue;
            }
            held.push_back(i);
            if (!(pSqe = NextSqe()))
            {
                OpenPlain(r);
                continue;
            }
            io_uring_prep_openat(pSqe, nDirFd, FoundName(*r.pOpen), kFoundOpenFlags, 0);
            pSqe->user_data = (i << 2) | kTagOpen;
        }
        else if (r.nSize > 0)
        {
            if (!(pSqe = NextSqe()))
            {
                ReadPlain(r);
                continue;
            }
            io_uring_prep_read(pSqe, r.hFile, r.pBuffer, static_cast<unsigned>(r.nSize), r.nOffset);
            pSqe->user_data = (i << 2) | kTagRead;
        }
        else
            continue;
        ++nWanted;
    }
    std::vector<size_t> retry;
    if (nWanted > 0)
        SubmitAndReap(nWanted,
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
                              return;
                          }
                          r.nError = CheckOpened(nRes, &r.nLength);
                          if (r.nError != 0)
                              QueueClose(nRes);
                          else
                              r.hFile = nRes;
                      });
    for (size_t i : held)
        ReleaseFolder(*pReads[i].pOpen);
    // Short of descriptors: the search's own open gives back older folders' ones.
    for (size_t i : retry)
        OpenPlain(pReads[i]);

    // Second round: the first reads of the files just opened.
    nWanted = 0;
    for (size_t i = 0; i < nReads; ++i)
    {
        BatchRead& r = pReads[i];
        if (!r.pOpen || r.hFile < 0 || r.nSize == 0)
            continue;
        io_uring_sqe* pSqe = NextSqe();
        if (!pSqe)
        {
            ReadPlain(r);
            continue;
        }
        io_uring_prep_read(pSqe, r.hFile, r.pBuffer, static_cast<unsigned>(r.nSize), r.nOffset);
        pSqe->user_data = (i << 2) | kTagRead;
        ++nWanted;
    }
    if (nWanted > 0)
        SubmitAndReap(nWanted,
                      [&](size_t i, uint64_t, int nRes) { FinishRingRead(pReads[i], nRes); });
    // The closes go in now, so that no descriptor outlives its file's end.
    if (nCloses > 0)
        io_uring_submit(&ring);
}

CBatchReader::CBatchReader(BOOL bRing) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->bWantRing = bRing;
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
    {
        m_pImpl->RunRing(pReads, nReads);
        return;
    }
    for (size_t i = 0; i < nReads; ++i)
    {
        BatchRead& r = pReads[i];
        if (r.pOpen)
        {
            OpenPlain(r);
            if (r.hFile < 0)
                continue;
        }
        if (r.nSize > 0)
            ReadPlain(r);
    }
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
