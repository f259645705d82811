// How long files are read, from what the storage says and the rate seen so far.
#include "hashing/read_plan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace
{

// One row of the table: what the storage reports, what has been read in what time, and the plan
// that must follow.
struct Case
{
    const char* pszName;
    StorageSeeks seeks;
    StorageCached cached;
    unsigned long long nBytes; // read alone so far
    // 0 stands for no measurement, so no rate follows from it, whatever nBytes says.
    double seconds;
    ReadPlan expected;
};

// Sizes are binary, rates decimal: 256 MiB in 1.8 s is about 149 MB/s and leaves a head its plan,
// while 0.2 s makes it about 1342 MB/s and lets long files run together. The row with 399 MiB
// stretches its time by 1.01, which gives about 395 MB/s.
constexpr unsigned long long kMiB = 1 << 20;

// clang-format off
const Case kCases[] = {
    {"flash, cold",                            kSeeksNot,     kCachedNot,     0,         0,   kLongFilesTogether},
    {"flash, nothing known of the cache",      kSeeksNot,     kCachedUnknown, 0,         0,   kLongFilesTogether},
    {"a head, cold, nothing read yet",         kSeeksYes,     kCachedNot,     0,         0,   kLongFilesOneAtATime},
    {"a head, in memory",                      kSeeksYes,     kCachedYes,     0,         0,   kLongFilesTogether},
    {"a head at a head's rate",                kSeeksYes,     kCachedNot,     256 * kMiB, 1.8, kLongFilesOneAtATime},
    {"a head's report, a virtual disk's rate", kSeeksYes,     kCachedNot,     256 * kMiB, 0.2, kLongFilesTogether},
    {"fast, but too little read to tell",      kSeeksYes,     kCachedNot,     4 * kMiB,   0.001, kLongFilesOneAtATime},
    {"just under the rate no head reaches",    kSeeksYes,     kCachedNot,     399 * kMiB, 1.0 * 399 * kMiB / 399e6 * 1.01, kLongFilesOneAtATime},
    {"FUSE or a network, cold",                kSeeksUnknown, kCachedNot,     0,         0,   kLongFilesOneAtATime},
    {"FUSE or a network, nothing known",       kSeeksUnknown, kCachedUnknown, 0,         0,   kLongFilesOneAtATime},
    {"FUSE or a network, in memory",           kSeeksUnknown, kCachedYes,     0,         0,   kLongFilesTogether},
    {"FUSE or a network, fast",                kSeeksUnknown, kCachedUnknown, 64 * kMiB, 0.05, kLongFilesTogether},
    {"no time measured is no rate",            kSeeksUnknown, kCachedNot,     64 * kMiB, 0,   kLongFilesOneAtATime},
};
// clang-format on

TEST(ReadPlanTest, ChosenFromTheReportTheCacheAndTheRate)
{
    for (const Case& c : kCases)
    {
        StorageReport report;
        report.seeks = c.seeks;
        report.cached = c.cached;
        ReadRate rate;
        rate.nBytes = c.nBytes;
        rate.seconds = c.seconds;
        // The loop goes on after a mismatch, so the row's name is needed to tell which one failed.
        EXPECT_EQ(ChooseReadPlan(report, rate), c.expected) << c.pszName;
    }
}

TEST(ReadPlanTest, TheStorageAnswersForAFileJustWritten)
{
    namespace fs = std::filesystem;
    // The name is fixed; a file left there by an earlier run is overwritten.
    const fs::path path = fs::temp_directory_path() / "kelomd5-storage-query";
    const std::string data(1 << 20, 'x');
    FILE* pFile = fopen(path.string().c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), pFile), data.size());
    // Closing hands stdio's buffered bytes to the system, so the queries below see the whole file.
    fclose(pFile);
#ifdef _WIN32
    int hFile = _open(path.string().c_str(), _O_RDONLY | _O_BINARY);
#else
    int hFile = open(path.c_str(), O_RDONLY);
#endif
    ASSERT_GE(hFile, 0);
    double start = MonotonicSeconds();
    StorageReport report = QueryStorage(hFile, 4096);
    AdviseSequential(hFile);
    // Two readings may be equal on a coarse clock, but the later one must not be smaller.
    EXPECT_GE(MonotonicSeconds(), start);
    // Whatever the device: the answer is one the plan knows.
    EXPECT_TRUE(report.seeks == kSeeksUnknown || report.seeks == kSeeksNot ||
                report.seeks == kSeeksYes);
#ifndef _WIN32
    // Bytes just written are in memory: never read them as if from a head.
    EXPECT_NE(report.cached, kCachedNot);
    EXPECT_EQ(QueryCached(hFile, 4096), kCachedYes);
    // Written out and dropped from memory, they are not; a file system that
    // keeps files in memory only never drops them.
    struct statfs fsInfo
    {
    };
    // The order matters: dirty pages are not dropped, so the data is written out first. Offset 0
    // with length 0 means the whole file. If any step fails the check is skipped, and fsInfo is
    // read only after fstatfs has filled it.
    if (fdatasync(hFile) == 0 && posix_fadvise(hFile, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
        fstatfs(hFile, &fsInfo) == 0 && fsInfo.f_type != TMPFS_MAGIC)
    {
        EXPECT_EQ(QueryCached(hFile, 4096), kCachedNot);
    }
    close(hFile);
#else
    _close(hFile);
#endif
    // Printed, not compared, because the answer depends on the machine that runs the test.
    std::cout << "storage here: seeks " << report.seeks << ", cached " << report.cached
              << std::endl;
    // Comes after the close, since Windows does not delete a file that is still open this way.
    fs::remove(path);
}

} // namespace
