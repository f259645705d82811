// A checksum file's entries as a job for the worker: the files it lists, in
// its order, each with the digest it should have. Names relative to the
// checksum file's folder are taken from there; "." and ".." parts are resolved
// by name, as the long paths of Windows need.
//
// The window hands the worker a CheckRequest (CHashWorker::EnqueueCheck): the
// checksum file's path and how names convert. The worker reads and parses the
// file (hashing/checksum_file.h) and makes the list of it; the list is not
// changed after, and the worker's two threads read it at once. The names stay
// UTF-8 until a path is wanted.
#pragma once

#include "hashing/checksum_list.h"
#include "hashing/name_text.h"
#include "hashing/path_style.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A listed name (UTF-8) as a path from folder (UTF-8, absolute): absolute names
// as they stand, others joined, "." and ".." parts resolved; on Windows
// every '/' made '\'.
std::string ResolveListedName(std::string_view folder, std::string_view name, PathStyle style);

// A check as the window asks for it; the window's thread never reads the file.
struct CheckRequest
{
    std::string path;     // the checksum file, as the file reads take it
    std::string pathUtf8; // the same as UTF-8: relative names are taken from its folder
    // As CCheckList takes them.
    std::function<std::string(std::string_view)> utf8ToStored;
    NameText names;
    PathStyle style = kNativePathStyle;
    // How many entries a block holds (hashing/checksum_file.h); 0 for the
    // usual. The tests make them short.
    size_t nBlockEntries = 0;
};

class CCheckList
{
public:
    // blocks: the file's entries in its order, every block as long as the
    // first but the last, which holds the file's counts of unreadable lines
    // (hashing/checksum_file.h). checksumFile: the checksum file's absolute
    // path, UTF-8. utf8ToStored: a UTF-8 path in the form the worker's file
    // search takes (the program's narrow form); called on the worker's
    // threads, so it must keep no state. names: for the closing box, and for
    // the path of a listed file that cannot be had, which the current-file
    // field shows; called on the worker's threads too, so it must keep no
    // state either.
    CCheckList(std::vector<ChecksumList> blocks, std::string_view checksumFile,
               std::function<std::string(std::string_view)> utf8ToStored, NameText names,
               PathStyle style = kNativePathStyle);
    // The same with the entries in one block.
    CCheckList(ChecksumList list, std::string_view checksumFile,
               std::function<std::string(std::string_view)> utf8ToStored, NameText names,
               PathStyle style = kNativePathStyle);

    size_t Size() const { return m_nSize; }
    // Entry i's path as the file search takes it.
    std::string Path(size_t i) const;
    // And as the window shows it.
    std::string DisplayPath(size_t i) const;
    const unsigned char* Digest(size_t i) const { return Entry(i).digest; }
    // As the checksum file gives it, UTF-8.
    std::string_view Name(size_t i) const { return m_blocks[i / m_nPerBlock].Name(Entry(i)); }
    size_t UnreadableLines() const { return m_nUnreadable; }
    const std::vector<uint32_t>& FirstUnreadableLines() const { return m_unreadableLines; }
    const NameText& Names() const { return m_names; }

    // Two readers go down the list, each in order, one on each of the worker's
    // threads: the walk that finds the files and the check that compares their
    // digests. Each tells when it is done with every entry before i (nPassed
    // is its own count of the blocks it has passed); a block that both have
    // passed is let go, so a million entries are not all held to the end.
    void PassBefore(size_t i, size_t& nPassed) const;

private:
    const ChecksumEntry& Entry(size_t i) const
    {
        return m_blocks[i / m_nPerBlock].entries[i % m_nPerBlock];
    }

    mutable std::vector<ChecksumList> m_blocks;
    std::unique_ptr<std::atomic<int>[]> m_pReaders; // per block: readers not yet past it
    size_t m_nPerBlock = 1;
    size_t m_nSize = 0;
    size_t m_nUnreadable = 0;
    std::vector<uint32_t> m_unreadableLines;
    std::string m_folder;
    std::function<std::string(std::string_view)> m_fnUtf8ToStored;
    NameText m_names;
    PathStyle m_style;
};
