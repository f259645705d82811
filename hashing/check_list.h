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

#include <functional>
#include <string>
#include <string_view>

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
};

class CCheckList
{
public:
    // checksumFile: the checksum file's absolute path, UTF-8. utf8ToStored: a
    // UTF-8 path in the form the worker's file search takes (the program's
    // narrow form); called on the worker's threads, so it must keep no state.
    // names: for the closing box, and for the path of a listed file that
    // cannot be had, which the current-file field shows; called on the
    // worker's threads too, so it must keep no state either.
    CCheckList(ChecksumList list, std::string_view checksumFile,
               std::function<std::string(std::string_view)> utf8ToStored, NameText names,
               PathStyle style = kNativePathStyle);

    size_t Size() const { return m_list.entries.size(); }
    // Entry i's path as the file search takes it.
    std::string Path(size_t i) const;
    // And as the window shows it.
    std::string DisplayPath(size_t i) const;
    const unsigned char* Digest(size_t i) const { return m_list.entries[i].digest; }
    // As the checksum file gives it, UTF-8.
    std::string_view Name(size_t i) const { return m_list.Name(m_list.entries[i]); }
    const ChecksumList& List() const { return m_list; }
    const NameText& Names() const { return m_names; }

private:
    ChecksumList m_list;
    std::string m_folder;
    std::function<std::string(std::string_view)> m_fnUtf8ToStored;
    NameText m_names;
    PathStyle m_style;
};
