// Opens and reads many files in one go: a walk hands over a batch of requests,
// each opening a kept entry (CFoundFile) and reading from it, or reading on from
// a file opened earlier, and gets every result back when the batch is done.
//
// Opening promises what CFileFind::OpenFile does: only a regular file is
// opened, also when something else was put in the entry's place after the
// listing, with the same errno values. A read that gets nothing, or fails, ends
// its file, and so does a short read that reaches the length the file had when
// opened; a short read elsewhere (a file the kernel makes as it is read, a
// file that grew or shrank) is followed by another. A file whose reads end short
// of that length and that is now shorter ends with EIO (ReadsEndError). At its
// end the reader closes the file itself. A file the caller stops reading early
// it gives back with Close.
//
// Linux: the requests of a batch go to the kernel together through io_uring,
// when the kernel offers it and lets the process have it (containers often
// refuse it); otherwise, or when asked, one system call at a time. A ring that
// refuses work once set up is given up for the reader's life, and what it left
// undone is done one call at a time. Windows: one call at a time, through the C
// run-time's descriptors.
//
// A reader, and every file it has open, belongs to one thread: the thread of the
// searches whose entries it opens. The caller owns the buffers and the kept
// entries, which must stay valid until Run returns.
//
// An open without a read may leave its check (bLeaveCheck): the file is then
// given back opened and unchecked (bUnchecked), to be checked with CheckLeftOpen,
// on any thread, before anything is read from it. A system call a file is that
// much less for the reader's thread to make.
#pragma once

#include "framework/file_find.h"

#include <cstddef>
#include <memory>

struct BatchRead
{
    // In: the entry to open, or null to read on from hFile.
    const CFoundFile* pOpen = nullptr;
    // In and out: the open file; -1 once the reader has closed it, or when the
    // open failed (bEnd is then false).
    int hFile = -1;
    // In: where the bytes read go, and at most how many; none when nSize is 0.
    unsigned char* pBuffer = nullptr;
    size_t nSize = 0;
    // In: where in the file they are read from.
    unsigned long long nOffset = 0;
    // In, for an open without a read: the check may be left to the caller.
    bool bLeaveCheck = false;

    // Out: the errno of the open or the read, or 0.
    int nError = 0;
    // Out for an open, in for a read on: the file's length when it was opened.
    unsigned long long nLength = 0;
    // Out: the bytes read.
    size_t nRead = 0;
    // Out: the file has ended: it is closed.
    bool bEnd = false;
    // Out: opened, and left unchecked (its length unknown).
    bool bUnchecked = false;
    // Out: how far the request has got. Run returns with every request kDone;
    // a back end never takes one whose result did not come for done.
    enum Stage : unsigned char
    {
        kNotDone,
        kOpened, // opened, its read still to come
        kDone,
    };
    Stage stage = kNotDone;

    // A back end's first step: clears what an earlier batch put out, keeping
    // the length that a read on is given.
    void ClearResults()
    {
        if (pOpen)
        {
            hFile = -1;
            nLength = 0;
        }
        nError = 0;
        nRead = 0;
        bEnd = false;
        bUnchecked = false;
        stage = kNotDone;
    }

    // A back end's step once a read of nAsked bytes has given nResult (bytes, or
    // -errno), with the file still open: whether the file has ended, and how.
    void FinishRead(long long nResult, size_t nAsked)
    {
        if (nResult < 0)
        {
            nError = static_cast<int>(-nResult);
            bEnd = true;
        }
        else
        {
            nRead = static_cast<size_t>(nResult);
            bEnd = nRead == 0 || (nRead < nAsked && nOffset + nRead == nLength);
        }
        if (bEnd)
            nError = ReadsEndError(hFile, nOffset + nRead, nLength, nError);
        stage = kDone;
    }
};

// The check an open left (BatchRead::bUnchecked): 0 for a regular file, with its
// length, or the errno that the open would have given. The file stays open.
int CheckLeftOpen(int hFile, unsigned long long* pnLength);

// How a reader sends its batches to the system. The refusals are for tests: the
// system set up for batches, then turning them away in each way that sandboxes
// and kernels are known to.
enum class BatchMode
{
    kBatched,        // together where the system allows it
    kOneCallAtATime, // as when the system refuses to set batches up
    kSubmitRefused,  // every submission refused (EPERM), as by a sandbox's filter
    kSubmitBusy,     // every submission turned away for want of room (EAGAIN)
    kWaitFails,      // every wait for what was submitted fails
};

class CBatchReader
{
public:
    explicit CBatchReader(BatchMode mode = BatchMode::kBatched);
    ~CBatchReader(); // the caller has closed its files
    CBatchReader(const CBatchReader&) = delete;
    CBatchReader& operator=(const CBatchReader&) = delete;

    // Carries out every request; requests on the same file are not allowed in
    // one batch.
    void Run(BatchRead* pReads, size_t nReads);
    // Gives back a file that is still open.
    void Close(int hFile);

    // The reader's own descriptor (the ring's), given back for good, so that a
    // walk that has run out of descriptors has one more: TRUE when there was one.
    BOOL GiveBackOwnDescriptor();
    // TRUE when batches go to the system together.
    BOOL IsBatched() const;

    struct Impl; // the back end's

private:
    std::unique_ptr<Impl> m_pImpl;
};
