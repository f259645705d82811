// A checksum file read and parsed on the worker's thread, a piece at a time as
// it comes from the disk, so that neither the window nor the whole text waits
// on it. UTF-8 is read as it comes; a file that is not UTF-8 is read once more
// whole and taken in the code page (framework/path_text.h).
//
// Any thread; no state.
#pragma once

#include "hashing/checksum_list.h"

#include <atomic>
#include <cstddef>
#include <vector>

// Far more than a million lines of long paths; a disk image picked by mistake
// is refused before it is read.
constexpr size_t kMostChecksumFileBytes = size_t(512) << 20;

// Entries a block: a check lets go of each block once past it.
constexpr size_t kChecksumBlockEntries = 65536;

// pszPath as the file reads take it. The entries go into blocks, every one of
// nBlockEntries but the last, which holds the file's counts of unreadable
// lines too. 0, the errno of the failure (EFBIG past kMostChecksumFileBytes),
// or ECANCELED once bStop is set, soon after.
int ReadChecksumFile(const char* pszPath, const std::atomic<bool>& bStop,
                     std::vector<ChecksumList>& blocks,
                     size_t nBlockEntries = kChecksumBlockEntries);
