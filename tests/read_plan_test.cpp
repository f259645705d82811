// How long files are read, from what the storage says and the rate seen so far.
#include "hashing/read_plan.h"

#include <gtest/gtest.h>

namespace
{

struct Case
{
    const char* pszName;
    StorageSeeks seeks;
    StorageCached cached;
    unsigned long long nBytes; // read alone so far
    double seconds;
    ReadPlan expected;
};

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
        EXPECT_EQ(ChooseReadPlan(report, rate), c.expected) << c.pszName;
    }
}

} // namespace
