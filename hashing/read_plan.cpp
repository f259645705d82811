#include "hashing/read_plan.h"

ReadPlan ChooseReadPlan(const StorageReport& report, const ReadRate& rate)
{
    if (report.cached == kCachedYes || report.seeks == kSeeksNot)
        return kLongFilesTogether;
    // A device that seeks, or one that does not say (FUSE, network file systems),
    // is read with care until its reads show it to be faster than a head allows.
    if (rate.nBytes >= kRateSeenAfterBytes && rate.seconds > 0 &&
        static_cast<double>(rate.nBytes) / rate.seconds >= kFasterThanAnyHeadBytesPerSecond)
        return kLongFilesTogether;
    return kLongFilesOneAtATime;
}
