// The walk that keeps many files in flight against the walk that hashes one file
// at a time: for every tree, the window must receive exactly the same operations
// in the same order, the word to the dialog after each result line included.
#include "framework/file_find.h"
#include "framework/recording/recording_ops.h"
#include "hashing/hash_worker.h"
#include "res/resource.h"
#include "tests/temp_folder_test.h"
#include "tests/tools/seek_disk/disk_layout.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/descriptor_limit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Record = RecordingOps::Record;

struct Reading
{
    const char* pszName;
    CHashWorker::Reading reading;
    BatchMode batching;
    ReadPlanRule planRule = kPlanByStorage;
};

// clang-format off
const Reading kOneByOne = {"one file at a time", CHashWorker::kOneFileAtATime, BatchMode::kBatched};
const Reading kManyWays[] = {
    {"many files, reader thread, batched reads", CHashWorker::kManyFiles, BatchMode::kBatched},
    {"many files, reader thread, one call at a time", CHashWorker::kManyFiles,
     BatchMode::kOneCallAtATime},
    {"many files, one thread, batched reads", CHashWorker::kManyFilesOneThread, BatchMode::kBatched},
    {"many files, reader thread, long files together", CHashWorker::kManyFiles,
     BatchMode::kBatched, kPlanAlwaysTogether},
    {"many files, reader thread, long files one at a time", CHashWorker::kManyFiles,
     BatchMode::kBatched, kPlanAlwaysOneAtATime},
    {"many files, one thread, long files one at a time", CHashWorker::kManyFilesOneThread,
     BatchMode::kOneCallAtATime, kPlanAlwaysOneAtATime},
#ifndef _WIN32
    // A ring set up, then refusing work: every file must still come out right.
    {"many files, reader thread, ring refusing submissions", CHashWorker::kManyFiles,
     BatchMode::kSubmitRefused},
    {"many files, reader thread, ring always busy", CHashWorker::kManyFiles,
     BatchMode::kSubmitBusy},
    {"many files, one thread, ring whose waits fail", CHashWorker::kManyFilesOneThread,
     BatchMode::kWaitFails},
#endif
};
// clang-format on

// Every operation that a worker of its own sends for the paths, one line each,
// hashing them in the order given; fnOnRecord sees each as it comes.
std::vector<std::string> Walk(const Reading& reading, const std::vector<std::string>& paths,
                              const std::function<void(const Record&)>& fnOnRecord = nullptr)
{
    auto pOps = std::make_shared<RecordingOps>();
    CHashWorker worker(pOps);
    worker.SetReading(reading.reading, reading.batching, reading.planRule);
    if (fnOnRecord)
        pOps->OnRecord(fnOnRecord);
    for (const std::string& path : paths)
        worker.HashPath(path.c_str());
    std::vector<std::string> lines;
    for (const Record& r : pOps->Records())
        lines.push_back(Describe(r.op));
    return lines;
}

// The same through the worker thread's own loop, so that paths queued while a
// job runs (by fnOnRecord) wait as they would in the program. The worker takes
// the newest path first, so sentinel, queued first, is hashed last: its result
// line ends the run.
std::vector<std::string>
WalkQueued(const Reading& reading, const std::vector<std::string>& paths,
           const std::string& sentinel,
           const std::function<void(CHashWorker&, const Record&)>& fnOnRecord)
{
    auto pOps = std::make_shared<RecordingOps>();
    auto pWorker = std::make_shared<CHashWorker>(pOps);
    pWorker->SetReading(reading.reading, reading.batching, reading.planRule);
    CHashWorker* pRaw = pWorker.get();
    pOps->OnRecord([pRaw, &fnOnRecord](const Record& r) { fnOnRecord(*pRaw, r); });
    pWorker->EnqueuePath(sentinel.c_str());
    for (const std::string& path : paths)
        pWorker->EnqueuePath(path.c_str());
    std::thread worker(HashWorkerProc, pWorker);
    // The sentinel's name in the pane, then the status text in the field.
    const std::string name = fs::path(sentinel).filename().string();
    EXPECT_TRUE(pOps->WaitFor(
        [&](const std::vector<Record>& records)
        {
            auto line = std::find_if(records.begin(), records.end(),
                                     [&](const Record& r)
                                     {
                                         return r.op.kind == WindowOp::ReplaceSel &&
                                                r.op.nID == IDC_RESULT_EDIT &&
                                                r.op.text.find(name) != std::string::npos;
                                     });
            return std::any_of(line, records.end(),
                               [](const Record& r) {
                                   return r.op.kind == WindowOp::ReplaceSel &&
                                          r.op.nID == IDC_CURRENT_FILE;
                               });
        }));
    pWorker->Abandon();
    worker.join();
    std::vector<std::string> lines;
    for (const Record& r : pOps->Records())
        lines.push_back(Describe(r.op));
    return lines;
}

// The first line where two walks differ, with some context.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto at = [i](const std::vector<std::string>& v)
    { return i < v.size() ? v[i].substr(0, 300) : std::string("(nothing)"); };
    return "operation " + std::to_string(i) + " of " + std::to_string(a.size()) + " against " +
           std::to_string(b.size()) + ": \"" + at(a) + "\" against \"" + at(b) + "\"";
}

class HashPipelineTest : public TempFolderTest
{
protected:
    std::string PathOf(const std::string& relative) const
    {
        return (m_root / fs::u8path(relative)).string();
    }

    // Content with a prime period, so a swapped or dropped piece changes the digest.
    void Write(const std::string& relative, size_t nSize) const
    {
        fs::create_directories(fs::path(PathOf(relative)).parent_path());
        FILE* pFile = fopen(PathOf(relative).c_str(), "wb");
        ASSERT_NE(pFile, nullptr) << relative;
        std::string data(nSize, '\0');
        for (size_t i = 0; i < nSize; ++i)
            data[i] = static_cast<char>((i * 7 + i / 251) % 251);
        ASSERT_EQ(fwrite(data.data(), 1, nSize, pFile), nSize);
        fclose(pFile);
    }

    // Zeros after a short pattern: quick to make, and sparse where the file
    // system allows.
    void WriteLarge(const std::string& relative, unsigned long long nSize) const
    {
        Write(relative, 4099);
        fs::resize_file(PathOf(relative), nSize);
    }

    void MakeFolder(const std::string& relative) const
    {
        fs::create_directories(fs::path(PathOf(relative)));
    }

    // Every way of reading many files sends what the one-by-one walk sends.
    void ExpectSameAsOneByOne(const std::vector<std::string>& paths)
    {
        std::vector<std::string> expected = Walk(kOneByOne, paths);
        ASSERT_FALSE(expected.empty());
        for (const Reading& reading : kManyWays)
        {
            std::vector<std::string> got = Walk(reading, paths);
            EXPECT_TRUE(got == expected)
                << reading.pszName << ": " << FirstDifference(got, expected);
        }
    }
};

TEST_F(HashPipelineTest, PaddingAndPieceEdges)
{
    // MD5's padding edges, the 64 KiB chunk, the reader's 256 KiB piece, and the
    // progress steps of 4 MiB, each in a folder and some given by themselves.
    const unsigned long long kSizes[] = {0,      1,       55,      56,      63,      64,
                                         65,     119,     120,     127,     128,     4095,
                                         65535,  65536,   65537,   262143,  262144,  262145,
                                         524288, 4194303, 4194304, 4194305, 8388607, 8388608};
    for (unsigned long long nSize : kSizes)
        Write("edges/f" + std::to_string(nSize), static_cast<size_t>(nSize));
    ExpectSameAsOneByOne({PathOf("edges"), PathOf("edges/f0"), PathOf("edges/f4194305")});
}

TEST_F(HashPipelineTest, AFileCutShorterWhileReadFails)
{
    // The first file of a folder is cut from 64 MiB to 32 MiB once its progress
    // range is shown. No way of reading has read 32 MiB of it by then (the
    // exchange's buffers hold 16 MiB), so each reads on to its new end, finds it
    // shorter than when opened, and gives the error box for EIO, not a line;
    // the rest of the folder follows as after any failure.
    for (int i = 0; i < 6; ++i)
        Write("cut/f" + std::to_string(i), static_cast<size_t>(i * 1000));
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(PathOf("cut").c_str()));
    while (find.FindNextFile() && find.IsDots())
    {
    }
    const std::string first = find.GetFileName();
    find.Close();
    const std::string path = PathOf("cut/" + first);
    const unsigned long long kLength = 64ull << 20;
    auto walk = [&](const Reading& reading)
    {
        fs::resize_file(path, kLength); // zeros past the pattern, as before the cut
        bool bCut = false;
        return Walk(reading, {PathOf("cut")},
                    [&](const Record& r)
                    {
                        if (!bCut && r.op.kind == WindowOp::SetRange)
                        {
                            bCut = true;
                            fs::resize_file(path, kLength / 2);
                        }
                    });
    };
    std::vector<std::string> expected = walk(kOneByOne);
    auto has = [&](const std::string& start, const std::string& text)
    {
        return std::any_of(expected.begin(), expected.end(),
                           [&](const std::string& line) {
                               return line.rfind(start, 0) == 0 &&
                                      line.find(text) != std::string::npos;
                           });
    };
    EXPECT_TRUE(has("MessageBox", "Error : 0x00000005"));
    // A result line's text ends with the file's name and CR LF.
    const std::string resultLine = "ReplaceSel " + std::to_string(IDC_RESULT_EDIT);
    auto named = [](const std::string& name) { return name + "\r\n"; };
    EXPECT_FALSE(has(resultLine, named(first)));
    EXPECT_TRUE(has(resultLine, named(first == "f5" ? "f4" : "f5"))) << "the rest of the folder";
    for (const Reading& reading : kManyWays)
    {
        std::vector<std::string> got = walk(reading);
        EXPECT_TRUE(got == expected) << reading.pszName << ": " << FirstDifference(got, expected);
    }
}

TEST_F(HashPipelineTest, BigFilesAmongSmallOnes)
{
    // Bigger than the lanes take at once, with small files hashed meanwhile
    // whose results wait for the big ones before them.
    for (int i = 0; i < 3; ++i)
    {
        WriteLarge("big/large" + std::to_string(i), (64ull << 20) + static_cast<unsigned>(i));
        Write("big/small" + std::to_string(i), 1000 + static_cast<size_t>(i));
    }
    WriteLarge("big/sub/large", 64ull << 20);
    for (int i = 0; i < 40; ++i)
        Write("big/sub/tiny" + std::to_string(i), static_cast<size_t>(i));
    ExpectSameAsOneByOne({PathOf("big")});
}

TEST_F(HashPipelineTest, ManySmallFilesInManyFolders)
{
    // More files than lanes and batches, empty ones among them, in nested folders
    // and empty ones.
    for (int d = 0; d < 12; ++d)
    {
        MakeFolder("many/d" + std::to_string(d) + "/empty");
        for (int f = 0; f < 80; ++f)
            Write("many/d" + std::to_string(d) + "/f" + std::to_string(f),
                  static_cast<size_t>((d * 80 + f) % 7 == 0 ? 0 : (d * 131 + f * 17) % 3000));
    }
    ExpectSameAsOneByOne({PathOf("many")});
}

TEST_F(HashPipelineTest, DeepTree)
{
    std::string relative = "deep";
    for (int i = 0; i < 150; ++i)
    {
        Write(relative + "/f" + std::to_string(i), static_cast<size_t>(i * 97));
        if (i % 20 == 0)
            Write(relative + "/side" + std::to_string(i) + "/s", 1);
        relative += "/d";
    }
    ExpectSameAsOneByOne({PathOf("deep")});
}

TEST_F(HashPipelineTest, PathsQueuedMidJobWaitNewestFirst)
{
    for (int i = 0; i < 30; ++i)
        Write("tree/f" + std::to_string(i), static_cast<size_t>(i * 1000));
    Write("tree/sub/deep.txt", 3);
    Write("late.txt", 4);
    Write("later.txt", 5);
    Write("first.txt", 1);
    Write("sentinel.txt", 6);
    // Queued when the tree's deep file is shown: after the tree, newest first,
    // before the path queued before the tree.
    bool bQueued = false;
    auto queue = [&](CHashWorker& worker, const Record& r)
    {
        const std::string kDeep = "deep.txt"; // the path shown ends so, whatever the separator
        const std::string& text = r.op.text;
        if (!bQueued && r.op.kind == WindowOp::ReplaceSel && r.op.nID == IDC_CURRENT_FILE &&
            text.size() > kDeep.size() &&
            text.compare(text.size() - kDeep.size(), kDeep.size(), kDeep) == 0)
        {
            bQueued = true;
            worker.EnqueuePath(PathOf("late.txt").c_str());
            worker.EnqueuePath(PathOf("later.txt").c_str());
        }
    };
    const std::vector<std::string> paths = {PathOf("first.txt"), PathOf("tree")};
    std::vector<std::string> expected = WalkQueued(kOneByOne, paths, PathOf("sentinel.txt"), queue);
    ASSERT_TRUE(bQueued);
    for (const Reading& reading : kManyWays)
    {
        bQueued = false;
        std::vector<std::string> got = WalkQueued(reading, paths, PathOf("sentinel.txt"), queue);
        EXPECT_TRUE(got == expected) << reading.pszName << ": " << FirstDifference(got, expected);
    }
}

TEST_F(HashPipelineTest, ClosingDropsEverythingInFlight)
{
    // Closed once the first result line is in, with big files and many small
    // ones in flight: nothing more is shown, every file is closed, every buffer
    // freed (the sanitizer's leak check), and the reader thread ends with the
    // worker. Descriptors are counted where the system lists them.
    for (int i = 0; i < 4; ++i)
        WriteLarge("busy/large" + std::to_string(i), 64ull << 20);
    for (int i = 0; i < 200; ++i)
        Write("busy/small" + std::to_string(i), 1000);
#ifndef _WIN32
    const int nDescriptors = OpenDescriptorCount();
#endif
    for (const Reading& reading : kManyWays)
    {
        SCOPED_TRACE(reading.pszName);
        auto pOps = std::make_shared<RecordingOps>();
        auto pWorker = std::make_shared<CHashWorker>(pOps);
        pWorker->SetReading(reading.reading, reading.batching, reading.planRule);
        CHashWorker* pRaw = pWorker.get();
        size_t nAtClose = 0;
        pOps->OnRecord(
            [&](const Record& r)
            {
                if (nAtClose == 0 && r.op.kind == WindowOp::ReplaceSel &&
                    r.op.nID == IDC_RESULT_EDIT)
                {
                    pRaw->Abandon();
                    nAtClose = pOps->Records().size();
                }
            });
        pWorker->EnqueuePath(PathOf("busy").c_str());
        std::thread worker(HashWorkerProc, pWorker);
        worker.join();
        pWorker.reset();

        std::vector<Record> records = pOps->Records();
        ASSERT_GT(nAtClose, 0u);
        EXPECT_TRUE(
            std::none_of(records.begin() + static_cast<std::ptrdiff_t>(nAtClose), records.end(),
                         [](const Record& r) { return r.op.kind == WindowOp::SetScrollPos; }))
            << "an item shown after the window closed";
#ifndef _WIN32
        EXPECT_EQ(OpenDescriptorCount(), nDescriptors);
#endif
    }
}

#ifdef _WIN32
TEST_F(HashPipelineTest, ALockedFileInTheMiddle)
{
    // Held open with no sharing, as by another program: opening it fails with
    // EACCES in its place, and the rest of the folder is hashed.
    for (int i = 0; i < 10; ++i)
        Write("mixed/f" + std::to_string(i), static_cast<size_t>(i * 300000));
    int fdLocked = _wsopen(fs::path(PathOf("mixed/f4")).wstring().c_str(), _O_RDONLY, _SH_DENYRW);
    ASSERT_GE(fdLocked, 0);
    ExpectSameAsOneByOne({PathOf("mixed")});
    std::vector<std::string> lines = Walk(kManyWays[0], {PathOf("mixed")});
    _close(fdLocked);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.rfind("MessageBox", 0) == 0; }),
              1)
        << "one message box";
}
#else
TEST_F(HashPipelineTest, UnreadableFilesAndWhatNoListingHolds)
{
    // /proc/self/mem opens, then fails its first read with EIO; in the middle of
    // a folder, through a link, and given by itself. A FIFO is left out of a
    // listing, and given by itself names nothing.
    for (int i = 0; i < 10; ++i)
        Write("mixed/f" + std::to_string(i), static_cast<size_t>(i * 300000));
    ASSERT_EQ(symlink("/proc/self/mem", PathOf("mixed/unreadable").c_str()), 0);
    ASSERT_EQ(mkfifo(PathOf("mixed/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
    ExpectSameAsOneByOne({PathOf("mixed"), "/proc/self/mem", PathOf("fifo"), PathOf("missing")});
}

TEST_F(HashPipelineTest, AFileTurnedFifoAfterItsListingFailsInItsPlace)
{
    // A folder of small files, all in memory, one of which becomes a FIFO once the
    // first result line is in: listed by then, and, for the one-by-one walk, not
    // yet opened. A way that keeps files in flight may have opened it before
    // (it opens in the disk's order, hundreds ahead), so it must give either what
    // the one-by-one walk gives or what it gives with no FIFO; never anything
    // else, such as a digest of the FIFO. Chosen late in both orders, so that the
    // ways that read here, where the hashing side checks what the reading side
    // opened, mostly meet it as a FIFO.
    for (int i = 0; i < 1500; ++i)
        Write("swap/f" + std::to_string(i), 100 + static_cast<size_t>(i % 7));
    std::vector<std::string> listed;
    CFileFind find;
    ASSERT_TRUE(find.FindEntries(PathOf("swap").c_str()));
    for (BOOL bMore = TRUE; bMore;)
    {
        bMore = find.FindNextFile();
        if (!find.IsDots())
            listed.push_back(find.GetFileName());
    }
    find.Close();
    ASSERT_EQ(listed.size(), 1500u);
    std::string victim;
    ino_t nHighest = 0;
    for (size_t i = listed.size() - 200; i < listed.size(); ++i)
    {
        struct stat st
        {
        };
        ASSERT_EQ(stat(PathOf("swap/" + listed[i]).c_str(), &st), 0);
        if (st.st_ino >= nHighest)
        {
            nHighest = st.st_ino;
            victim = listed[i];
        }
    }
    const std::string path = PathOf("swap/" + victim);
    auto walk = [&](const Reading& reading, bool bSwap)
    {
        unlink(path.c_str());
        Write("swap/" + victim, 100);
        bool bSwapped = !bSwap;
        return Walk(reading, {PathOf("swap")},
                    [&](const Record& r)
                    {
                        if (!bSwapped && r.op.kind == WindowOp::ReplaceSel &&
                            r.op.nID == IDC_RESULT_EDIT)
                        {
                            bSwapped = true;
                            ASSERT_EQ(unlink(path.c_str()), 0);
                            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                        }
                    });
    };
    const std::vector<std::string> expected = walk(kOneByOne, true);
    const std::vector<std::string> unswapped = walk(kOneByOne, false);
    const std::string resultLine = "ReplaceSel " + std::to_string(IDC_RESULT_EDIT);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                            [&](const std::string& line) { return line.rfind(resultLine, 0) == 0; }),
              1499);
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& line)
                            { return line.rfind("MessageBox", 0) == 0; }));
    int nMetTheFifo = 0;
    for (const Reading& reading : kManyWays)
    {
        std::vector<std::string> got = walk(reading, true);
        nMetTheFifo += got == expected;
        EXPECT_TRUE(got == expected || got == unswapped)
            << reading.pszName << ": " << FirstDifference(got, expected);
    }
    EXPECT_GT(nMetTheFifo, 0);
}

TEST_F(HashPipelineTest, FilesReadInShortPiecesBeforeTheirEnd)
{
    // The kernel makes /proc/kallsyms as it is read: its length says 0, and each
    // read gives a page or so. A short read is not its end; given by itself, and
    // through a link among ordinary files.
    FILE* pSymbols = fopen("/proc/kallsyms", "rb");
    if (!pSymbols)
        GTEST_SKIP() << "/proc/kallsyms cannot be read here";
    std::string symbols(1 << 16, '\0');
    size_t nFirst = fread(symbols.data(), 1, symbols.size(), pSymbols);
    fclose(pSymbols);
    if (nFirst < symbols.size())
        GTEST_SKIP() << "/proc/kallsyms is too short here to come in pieces";
    Write("mixed/a", 1000);
    ASSERT_EQ(symlink("/proc/kallsyms", PathOf("mixed/symbols").c_str()), 0);
    Write("mixed/z", 300000);
    ExpectSameAsOneByOne({"/proc/kallsyms", PathOf("mixed")});
}

TEST_F(HashPipelineTest, FewDescriptorsFailTheSameFilesAndFolders)
{
    // With too few descriptors, opens and listings fail with EMFILE and are
    // reported, a folder that cannot be listed included: the walk with files in
    // flight must fail exactly where the one-by-one walk does, however few.
    std::string relative = "top";
    for (int i = 0; i < 6; ++i)
    {
        // Files read in one piece, empty, and in several pieces, which keep a
        // descriptor for a while: some the listing has before the sub-folder.
        for (int f = 0; f < 24; ++f)
            Write(relative + "/f" + std::to_string(f), static_cast<size_t>(f % 3) * 300000);
        Write(relative + "/side/s", 5);
        relative += "/sub";
    }
    // The sanitizers' first look at a type takes descriptors of its own: done here first.
    Walk(kOneByOne, {PathOf("top")});
    for (const Reading& reading : kManyWays)
        Walk(reading, {PathOf("top")});
    for (int nFree : {0, 1, 2, 3, 4, 5, 7, 10})
    {
        SCOPED_TRACE(std::to_string(nFree) + " descriptors free");
        auto walk = [&](const Reading& reading)
        {
            return RunWithDescriptors(64, nFree,
                                      [&]
                                      {
                                          std::string all;
                                          for (const std::string& line :
                                               Walk(reading, {PathOf("top")}))
                                              all += line + "\n";
                                          return all;
                                      });
        };
        std::string expected = walk(kOneByOne);
        for (const Reading& reading : kManyWays)
            EXPECT_EQ(walk(reading), expected) << reading.pszName;
    }
}
#endif

// What the storage says, in place of the system's answer: a test can then give
// every report on any machine, Windows under Wine included.
StorageReport g_substitute;
int g_nAsked = 0;

StorageReport Substitute(int, unsigned long long)
{
    ++g_nAsked;
    return g_substitute;
}

TEST_F(HashPipelineTest, LongFilesAreReadAsTheStorageSays)
{
    // Too little to show a rate: the report alone chooses.
    for (int i = 0; i < 4; ++i)
    {
        Write("long/f" + std::to_string(i), (1u << 20) + static_cast<size_t>(i) * 4099);
        Write("long/note" + std::to_string(i), 100 + static_cast<size_t>(i));
    }
    const std::vector<std::string> expected = Walk(kOneByOne, {PathOf("long")});
    struct Case
    {
        const char* pszName;
        StorageSeeks seeks;
        StorageCached cached;
        bool bOneAtATime;
    };
    // clang-format off
    const Case kCases[] = {
        {"a head, cold",          kSeeksYes,     kCachedNot,     true},
        {"a head, in memory",     kSeeksYes,     kCachedYes,     false},
        {"flash",                 kSeeksNot,     kCachedNot,     false},
        {"nothing known",         kSeeksUnknown, kCachedUnknown, true},
    };
    // clang-format on
    for (const Case& c : kCases)
        for (CHashWorker::Reading reading :
             {CHashWorker::kManyFiles, CHashWorker::kManyFilesOneThread})
        {
            SCOPED_TRACE(std::string(c.pszName) +
                         (reading == CHashWorker::kManyFiles ? ", reader thread" : ", one thread"));
            g_substitute = StorageReport{c.seeks, c.cached};
            g_nAsked = 0;
            auto pOps = std::make_shared<RecordingOps>();
            CHashWorker worker(pOps);
            worker.SetReading(reading, BatchMode::kBatched,
                              ReadPlanChoice(kPlanByStorage, Substitute));
            worker.HashPath(PathOf("long").c_str());
            std::vector<std::string> got;
            for (const Record& r : pOps->Records())
                got.push_back(Describe(r.op));
            EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
            EXPECT_GE(g_nAsked, 1);
            if (c.bOneAtATime)
                EXPECT_EQ(worker.MostLongFilesAtOnce(), 1u);
            else
                EXPECT_GT(worker.MostLongFilesAtOnce(), 1u);
        }
}

#if !defined(_WIN32) && defined(KELOMD5_SEEK_DISK)
// The model of a disk that seeks, over source, mounted on mount for as long as
// it lives; Seeks() once unmounted.
class CSeekDisk
{
public:
    CSeekDisk(const fs::path& source, const fs::path& mount, const fs::path& stats)
        : m_mount(mount), m_stats(stats)
    {
        fs::create_directories(mount);
        struct stat before
        {
        };
        stat(mount.c_str(), &before);
        m_pid = fork();
        if (m_pid == 0)
        {
            execl(KELOMD5_SEEK_DISK, KELOMD5_SEEK_DISK, "--stats", stats.c_str(), source.c_str(),
                  mount.c_str(), "-f", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Mounted once the mount point is on another device.
        for (int i = 0; i < 200 && m_pid > 0; ++i)
        {
            struct stat now
            {
            };
            if (stat(mount.c_str(), &now) == 0 && now.st_dev != before.st_dev)
            {
                m_bMounted = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CSeekDisk() { Unmount(); }

    bool Mounted() const { return m_bMounted; }

    // Unmounts, and reads what the model counted: -1 when it could not tell.
    long Unmount()
    {
        if (m_pid <= 0)
            return m_nSeeks;
        std::string command = "fusermount3 -u '" + m_mount.string() + "'";
        if (system(command.c_str()) != 0)
            kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        FILE* pFile = fopen(m_stats.c_str(), "r");
        if (pFile)
        {
            if (fscanf(pFile, "requests %*s seeks %ld", &m_nSeeks) != 1)
                m_nSeeks = -1;
            fclose(pFile);
        }
        return m_nSeeks;
    }

private:
    fs::path m_mount;
    fs::path m_stats;
    pid_t m_pid = -1;
    bool m_bMounted = false;
    long m_nSeeks = -1;
};

bool CanMount()
{
    int hFuse = open("/dev/fuse", O_RDWR);
    if (hFuse < 0)
        return false;
    close(hFuse);
    return system("command -v fusermount3 >/dev/null") == 0;
}

// Every operation a worker sends for the model mounted over root/source, with
// the seeks the model made (-1 when it wrote no counts).
std::vector<std::string> WalkThroughModel(const Reading& reading, const fs::path& root,
                                          const std::string& source, long* pnSeeks)
{
    const fs::path mount = root / "mnt";
    CSeekDisk disk(root / source, mount, root / "stats");
    EXPECT_TRUE(disk.Mounted()) << KELOMD5_SEEK_DISK;
    std::vector<std::string> lines = Walk(reading, {mount.string()});
    *pnSeeks = disk.Unmount();
    return lines;
}

TEST_F(HashPipelineTest, ThroughADiskThatSeeks)
{
    if (!CanMount())
        GTEST_SKIP() << "no FUSE here (/dev/fuse, fusermount3)";
    // Long files between short ones, as a folder of videos and their notes is.
    for (int i = 0; i < 3; ++i)
    {
        Write("disk/long" + std::to_string(i), (2u << 20) + static_cast<size_t>(i) * 4099);
        Write("disk/note" + std::to_string(i), 1000 + static_cast<size_t>(i));
    }
    // Every way of reading through the model, with the seeks it made.
    auto walk = [&](const Reading& reading, long* pnSeeks)
    { return WalkThroughModel(reading, m_root, "disk", pnSeeks); };
    long nSeeksOneByOne = 0;
    std::vector<std::string> expected = walk(kOneByOne, &nSeeksOneByOne);
    ASSERT_FALSE(expected.empty());
    long nSeeksTogether = 0;
    for (const Reading& reading : kManyWays)
    {
        long nSeeks = 0;
        std::vector<std::string> got = walk(reading, &nSeeks);
        EXPECT_TRUE(got == expected) << reading.pszName << ": " << FirstDifference(got, expected);
        if (reading.planRule == kPlanAlwaysTogether)
            nSeeksTogether = nSeeks;
    }
    // The model has no block device and its reads come at a head's rate: the
    // storage's own choice reads the long files one at a time, seeking about as
    // often as the one-by-one walk and far less than reading them in turns.
    long nSeeksByStorage = 0;
    walk(kManyWays[0], &nSeeksByStorage);
    ASSERT_GE(nSeeksOneByOne, 0) << "the model wrote no counts";
    EXPECT_GT(nSeeksTogether, 2 * nSeeksByStorage)
        << "long files in turns " << nSeeksTogether << ", as the storage chose " << nSeeksByStorage;
    EXPECT_LE(nSeeksByStorage, 2 * nSeeksOneByOne + 8)
        << "as the storage chose " << nSeeksByStorage << ", one file at a time " << nSeeksOneByOne;
}

// The model's seeks for reading the folders' files one after another, each folder
// in inode order, a file a request: the model places all the source's files by
// inode, one after another, and counts seeks by its own rules (disk_layout.h).
long SeeksFolderByFolder(const fs::path& source, const std::vector<std::string>& folders)
{
    struct Entry
    {
        size_t iFolder;
        ino_t ino;
        unsigned long long nSize;
        unsigned long long nAt;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < folders.size(); ++i)
        for (const fs::directory_entry& e : fs::directory_iterator(source / folders[i]))
        {
            struct stat st
            {
            };
            stat(e.path().c_str(), &st);
            entries.push_back({i, st.st_ino, static_cast<unsigned long long>(st.st_size), 0});
        }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.ino < b.ino; });
    unsigned long long nEnd = 0;
    for (Entry& e : entries)
    {
        e.nAt = nEnd;
        nEnd += seek_disk::SpaceTaken(e.nSize);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b)
              { return a.iFolder != b.iFolder ? a.iFolder < b.iFolder : a.ino < b.ino; });
    long nSeeks = 0;
    unsigned long long nHead = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const unsigned long long nAt = entries[i].nAt;
        if (i > 0 && seek_disk::Seeks(nHead, nAt))
            ++nSeeks;
        nHead = nAt + entries[i].nSize;
    }
    return nSeeks;
}

TEST_F(HashPipelineTest, SmallFilesThroughADiskThatSeeksInItsOrder)
{
    if (!CanMount())
        GTEST_SKIP() << "no FUSE here (/dev/fuse, fusermount3)";
    // Made in name order, listed in the order of their names' hashes; the model
    // lays them out in inode order, each more than its no-seek distance from
    // most others, so a walk in listing order seeks for nearly every file.
    for (int d = 0; d < 2; ++d)
        for (int f = 0; f < 150; ++f)
            Write("small/d" + std::to_string(d) + "/f" + std::to_string(f),
                  20000 + static_cast<size_t>(f));
    auto walk = [&](const Reading& reading, long* pnSeeks)
    { return WalkThroughModel(reading, m_root, "small", pnSeeks); };
    long nSeeksOneByOne = 0;
    const std::vector<std::string> expected = walk(kOneByOne, &nSeeksOneByOne);
    ASSERT_FALSE(expected.empty());
    // Opened in the disk's order, the lines still come in the walk's.
    long nSeeks = 0;
    std::vector<std::string> got = walk(kManyWays[0], &nSeeks);
    EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
    ASSERT_GE(nSeeks, 0) << "the model wrote no counts";
    // Read folder by folder in inode order, these files need no seek but from one
    // folder to the other, as on a fresh tree. The file system may hand one folder
    // numbers that tests running beside this one freed, among the other's: the
    // model lays that out as it is, so those jumps are allowed as well.
    const long nLayoutSeeks = SeeksFolderByFolder(m_root / "small", {"d0", "d1"});
    EXPECT_LE(nSeeks, nLayoutSeeks + 6) << "one file at a time, in the walk's order: "
                                        << nSeeksOneByOne << "; the layout's own "
                                        << nLayoutSeeks;
}
#endif

} // namespace
