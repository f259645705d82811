// How the files of a job are read, chosen from what their storage says of itself
// (framework/storage.h) and from the rate its reads have come at so far.
//
// Files that fit in one buffer are read many at once in every case: each is one
// request, whatever the order. A longer file is read either beside the others,
// a piece of each in turn, which suits memory, flash and virtual disks; or, on
// a disk that seeks, alone, to its end, before the next long file is begun, so
// that the head stays on one file instead of moving between files for every
// piece. A device that says it seeks but reads faster than any disk with a head
// (a virtual disk, say) is read the first way, and so is data in memory.
//
// A pure function: the same report and rate always give the same plan.
#pragma once

#include "framework/storage.h"

enum ReadPlan
{
    kLongFilesTogether,
    kLongFilesOneAtATime,
};

// What the reading side has seen of its reads of long files from storage.
struct ReadRate
{
    unsigned long long nBytes = 0;
    double seconds = 0;
};

ReadPlan ChooseReadPlan(const StorageReport& report, const ReadRate& rate);

// Rate and amount past which a device is taken to be no disk with a head: the
// fastest of those read 250-300 MB/s on their outer tracks, and a few reads are
// not yet a rate.
constexpr double kFasterThanAnyHeadBytesPerSecond = 400e6;
constexpr unsigned long long kRateSeenAfterBytes = 16ull << 20;

// For tests and benchmarks, which compare the plans: the plan chosen by the
// storage, or one imposed.
enum ReadPlanRule
{
    kPlanByStorage,
    kPlanAlwaysTogether,
    kPlanAlwaysOneAtATime,
};
