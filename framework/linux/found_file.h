// How the Linux batch reader reaches the entries that the file search kept
// (CFoundFile): internal to framework/linux. Every call belongs to the thread of
// the search that kept the entry.
#pragma once

#include "framework/file_find.h"

#include <fcntl.h>

// How a kept entry is opened: never blocking on a FIFO put in its place, never
// making a terminal the process's own.
constexpr int kFoundOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Opens a kept entry as CFileFind::OpenFile does, giving back older folders'
// descriptors while none is free: the descriptor, or -1 with errno. The file
// stays non-blocking, which a regular file's reads ignore.
int OpenFound(const CFoundFile& file, unsigned long long* pnLength);

// What OpenFile makes of a descriptor just opened with kFoundOpenFlags: 0 for a
// regular file, with its length; else the errno that OpenFile gives.
int CheckOpened(int fd, unsigned long long* pnLength);

// The errno that OpenFile gives for an open that failed with nError.
int OpenError(int nError);

// The descriptor of the entry's folder, reopened if it was given back, and kept
// open until ReleaseFolder, so that opens still under way can name it; -1 with
// errno when it cannot be had. Holds nest.
int HoldFolder(const CFoundFile& file);
void ReleaseFolder(const CFoundFile& file);

// The entry's name within its folder.
const char* FoundName(const CFoundFile& file);
