// What the storage under an open file says of itself: whether its device pays
// for a seek, and whether the bytes at a place in the file are in memory
// already. The program chooses how to read from this (hashing/read_plan.h); a
// back end only asks the system.
//
// Linux: the block device's queue/rotational for the device of the file's file
// system (none for FUSE, network and other virtual file systems: unknown; a
// virtual machine's disk, whose flag is only the kernel's default: no seeks), and
// a read that must not wait (preadv2 with RWF_NOWAIT) for what is cached.
// Windows: the volume's seek-penalty property (IOCTL_STORAGE_QUERY_PROPERTY);
// what is cached, the system does not say.
//
// Any thread; a device's answer is looked up once and kept.
#pragma once

enum StorageSeeks
{
    kSeeksUnknown,
    kSeeksNot, // flash and the like: any order costs the same
    kSeeksYes, // a disk with a head, by its own report
};

enum StorageCached
{
    kCachedUnknown,
    kCachedNot,
    kCachedYes,
};

struct StorageReport
{
    StorageSeeks seeks = kSeeksUnknown;
    StorageCached cached = kCachedUnknown;
};

// hFile: a descriptor that CBatchReader opened; nOffset: where its next read starts.
StorageReport QueryStorage(int hFile, unsigned long long nOffset);

// Whether the bytes at nOffset are in memory, asked of the system alone (Linux:
// a read that must not wait, which also starts the kernel's read-ahead there
// when they are not; Windows: unknown).
StorageCached QueryCached(int hFile, unsigned long long nOffset);

// The file will be read in order to its end: the system may read further ahead
// (Linux: twice its usual read-ahead). Windows takes such a hint only at the open.
void AdviseSequential(int hFile);

// nLength bytes from nOffset (0: to the end) will be read soon: the system may
// start reading them now, while the caller gets on (Linux: read-ahead of them,
// in requests as large as the file's read-ahead allows; Windows: nothing).
void AdviseWillNeed(int hFile, unsigned long long nOffset = 0, unsigned long long nLength = 0);

// Seconds of a monotonic clock, to time reads with (not <chrono>: that header
// holds a character the Windows build's execution character set lacks).
double MonotonicSeconds();
