// Linux back end of QueryStorage.
#include "framework/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace
{

// A disk of a virtual machine (virtio, Xen): its queue/rotational is the
// kernel's default, not the device's word. What lies behind it is a cloud
// volume, a file on the host or a network store, all of which read many files
// at once faster than one after another.
bool IsVirtualDisk(const std::string& base)
{
    for (const char* pszDriver : {"/device/driver", "/../device/driver"})
    {
        char target[4096];
        ssize_t n = readlink((base + pszDriver).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        std::string driver(target);
        driver = driver.substr(driver.rfind('/') + 1);
        return driver == "virtio_blk" || driver == "vbd";
    }
    return false;
}

// The device's queue/rotational: a partition's is its disk's, one folder up.
StorageSeeks AskDevice(dev_t device)
{
    std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    if (IsVirtualDisk(base))
        return kSeeksNot;
    for (const char* pszQueue : {"/queue/rotational", "/../queue/rotational"})
    {
        FILE* pFile = fopen((base + pszQueue).c_str(), "r");
        if (!pFile)
            continue;
        int nRotational = -1;
        int nRead = fscanf(pFile, "%d", &nRotational);
        fclose(pFile);
        if (nRead == 1)
            return nRotational == 0 ? kSeeksNot : kSeeksYes;
    }
    return kSeeksUnknown;
}

StorageSeeks DeviceSeeks(dev_t device)
{
    static std::mutex lock;
    static std::map<dev_t, StorageSeeks> known;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(device);
    if (it == known.end())
        it = known.emplace(device, AskDevice(device)).first;
    return it->second;
}

} // namespace

StorageReport QueryStorage(int hFile, unsigned long long nOffset)
{
    StorageReport report;
    struct stat st;
    if (fstat(hFile, &st) != 0)
        return report;
    report.seeks = DeviceSeeks(st.st_dev);
    // Where order costs nothing, what is cached changes nothing; and a read that
    // must not wait still starts the kernel's read-ahead from where it asks,
    // which from a cold cache slowed 16 files of 256 MiB by a third.
    if (report.seeks == kSeeksNot)
        return report;
    report.cached = QueryCached(hFile, nOffset);
    return report;
}

StorageCached QueryCached(int hFile, unsigned long long nOffset)
{
    // A byte, read without waiting: it comes only from memory.
    char byte;
    iovec vec = {&byte, 1};
    ssize_t n = preadv2(hFile, &vec, 1, static_cast<off_t>(nOffset), RWF_NOWAIT);
    if (n > 0)
        return kCachedYes;
    return n < 0 && errno == EAGAIN ? kCachedNot : kCachedUnknown;
}

void AdviseSequential(int hFile)
{
    posix_fadvise(hFile, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void AdviseWillNeed(int hFile, unsigned long long nOffset, unsigned long long nLength)
{
    posix_fadvise(hFile, static_cast<off_t>(nOffset), static_cast<off_t>(nLength),
                  POSIX_FADV_WILLNEED);
}

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
