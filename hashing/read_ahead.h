// The reading side of a job: walks the queued path ahead of what the window
// shows, opens its files and reads them in batches (framework/batch_reader.h),
// and sends every item and every piece read to the hashing side, in walk order
// (hashing/pipeline_exchange.h).
//
// Bounds: at most nMostFiles files are open or waiting to be hashed at once; a
// file is read only once the hashing side has given it a lane, so that every
// buffer holds a piece that will be hashed and come back; at most the exchange's
// buffers are read and not yet hashed; and the walk runs at most kMostAhead
// items ahead of the window.
//
// Files are opened folder by folder, and within a folder in the order their data
// likely lies on the disk (CFileFind::GetDiskOrder), not in walk order: the walk
// keeps up to kPoolFiles files ahead, and of those the next opened is the nearest
// onward from the last, as a disk's elevator goes, back to the lowest once none
// lies onward. A folder's listing is in the order of its names' hashes, so
// opening in walk order made a disk that seeks jump for nearly every small file;
// and taking the next folder's first few files among this one's would make it
// jump across that folder for each of them. Where the listing gives no such
// order (Windows), files are opened in walk order. The window is still told in
// walk order (hashing/in_order_report.h).
//
// A file shorter than one buffer is handed over open, for the hashing side to
// read and close, with a hint to the system to read it ahead meanwhile unless
// the files are found in memory already (asked of one in 16); where
// the job's storage is to be read with care (asked at its first file), without
// the hint and never read here, so that these reads reach the disk one at a
// time in the order opened, not all at once in whatever order the device takes
// them. Longer ones are read here, a buffer at a time: a piece of each in turn,
// or, where the storage seeks, one file alone to its end before the next, the
// first in walk order, so that the window moves on as it would with one file at
// a time (hashing/read_plan.h).
//
// Descriptors: a walk with files in flight holds more than one that hashes a
// file at a time. An open or a listing that fails for want of one is tried
// again once every file in flight has been closed, here or by the hashing side,
// and then, with the reader's own descriptor given back, once more; only a
// failure then is the item's.
//
// The reading side belongs to one thread, the thread of its searches.
#pragma once

#include "framework/batch_reader.h"
#include "hashing/pipeline_exchange.h"
#include "hashing/read_plan.h"
#include "hashing/walk_ahead.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CReadAhead
{
public:
    static constexpr uint64_t kMostAhead = 4096;
    // Enough for a folder of a thousand files, so that neighbours on the disk
    // are read one after another.
    static constexpr size_t kPoolFiles = 1024;

    CReadAhead(CPipelineExchange& exchange, size_t nMostFiles, BatchMode batching,
               ReadPlanChoice plan = {});
    ~CReadAhead(); // gives back what it holds

    // Reads the job on pszPath, or on the files pCheck lists, to its end, waiting
    // for the hashing side as needed; returns early once the job is stopped.
    void Run(const char* pszPath, const CCheckList* pCheck = nullptr);

    // For a job whose two sides share one thread: Start, then Step until Done.
    void Start(const char* pszPath, const CCheckList* pCheck = nullptr);
    // One batch, without waiting; false when nothing could be done until the
    // hashing side gets on.
    bool Step();
    bool Done() const { return m_bDone; }
    // Gives back what it holds of a stopped job.
    void Abort();

private:
    struct File
    {
        uint64_t nItem;
        CFoundFile found;
        int hFile = -1;
        unsigned long long nOffset = 0;
        unsigned long long nLength = 0; // when opened
        bool bOpened = false;
        bool bAwaitingCheck = false; // opened, sent to the hashing side to check
        uint64_t nOpened = 0; // its place among the files opened, from 0
        bool bRetry = false;  // its open is tried again once nothing else is in flight
        bool bEnded = false;
        bool bAsked = false;             // its storage has been asked how to read it
        bool bAdvised = false;           // the system knows it is read in order
        unsigned long long nAskedTo = 0; // read alone: asked for ahead up to here
        StorageReport storage{};
    };

    // Walks on to the next file, sending what it passes, and keeps it to open;
    // false when the walk is over or must wait.
    bool WalkToNextFile();
    // The next file to open, now in flight; null when no more may be opened yet.
    File* NextToOpen();
    // Some file in flight, here or handed over, holds a descriptor.
    bool HoldsDescriptors() const;
    // Asks for the next piece of file, into pBuffer, or for one that is open
    // with none, into a spare buffer; opening it first unless it is open: then
    // with no buffer, no piece yet.
    void Plan(File& file, unsigned char* pBuffer = nullptr);
    // Takes in what the hashing side has checked: files to read, or to close.
    void TakeChecked();
    // Gives the files checked and not yet read, short ones not yet in a lane,
    // their first pieces as far as first buffers go.
    void PlanCheckedFiles();
    // Files open or waiting to be hashed, at most.
    size_t MostFilesTaken() const;
    // First pieces read before their files have lanes, at most.
    size_t MostFirstPieces() const;
    // A file read alone: asks the system for its piece from nFrom, or for the
    // next one not yet asked, so that two are on their way.
    void AskAhead(File& file, unsigned long long nFrom);
    // Takes in one batch's results (opens, pieces read, opens to try again)
    // and the news they make for the hashing side.
    void TakeBatchResults();
    // Asks the storage of the job's first file opened how to read short files.
    void LearnStorage(int hFile);
    // Whether a file handed over may be read from the disk, so that a hint to
    // read it ahead is worth its cost, by what the last file asked showed.
    bool MayBeCold(int hFile);
    // Where the files are found in memory and batches go to the system together,
    // short files are read here, not handed over: from memory a file costs
    // little more than the system calls that open, check, read and close it,
    // and a batch makes all but the check one call for many files. The check is
    // left to the hashing side, which has time to spare. From the disk, the
    // hashing side's reads after a hint keep more files in flight.
    bool InMemory() const;
    void Send(WalkNews::Kind kind, uint64_t nItem);
    // The file is to be read alone, to its end, before other long files.
    bool ReadAlone(const File& file) const;

    CPipelineExchange& m_exchange;
    const size_t m_nMostFiles;
    const ReadPlanChoice m_plan;
    size_t m_nMostLongFilesAtOnce = 0;
    ReadRate m_aloneRate; // of the reads of files read alone
    CBatchReader m_reader;
    CWalkAhead m_walk;
    std::deque<File> m_inFlight; // being opened or read, in the order opened
    // Walked, not yet opened: the files in slots that stay put, and two heaps of
    // their places, the lowest on top, of those onward from the last opened and
    // of those behind it, for the next pass.
    struct Waiting
    {
        uint64_t nFolder;
        unsigned long long nDiskOrder;
        uint64_t nItem;
        size_t iSlot;
    };
    std::vector<File> m_waiting;
    std::vector<size_t> m_freeSlots;
    std::vector<Waiting> m_onward;
    std::vector<Waiting> m_behind;
    uint64_t m_nLastFolder = 0; // of the last file opened
    unsigned long long m_nLastOrder = 0;
    std::vector<unsigned char*> m_buffers;      // spare
    std::vector<unsigned char*> m_firstBuffers; // for new files' first pieces
    std::vector<BatchRead> m_reads;             // the batch under way
    std::vector<File*> m_readFiles;             // whose each of m_reads is
    std::vector<WalkNews> m_news;
    std::vector<CheckedFile> m_checked;
    bool m_bChecksThere = false; // this batch's opens are checked by the hashing side
    CPipelineExchange::Progress m_progress{};
    uint64_t m_nItems = 0;      // walked
    uint64_t m_nFilesTaken = 0; // to open
    uint64_t m_nHandedOver = 0;
    uint64_t m_nOpened = 0; // files opened
    size_t m_iNextRead = 0; // where the next round of reads on starts
    bool m_bWalkOver = false;
    bool m_bStorageKnown = false;
    bool m_bShortInTurn = false;    // short files are read one at a time, in the order opened
    StorageReport m_firstStorage{}; // of the job's first file opened
    unsigned m_nUntilColdProbe = 0;
    bool m_bMayBeCold = true;
    unsigned m_nBatchesSinceProbe = 0;
    bool m_bListingWaits = false; // a listing short of descriptors waits for files in flight
    bool m_bDone = false;
};
