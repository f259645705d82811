// File search: a search lists either every entry of one folder or the single
// entry that a path names, in the order the platform lists them, and makes them
// current one at a time.
//
// A search belongs to the thread that made it, and so do the searches made from
// it. Names are byte strings handed on exactly as the file system stores them;
// nothing in a name is ever taken as a wildcard. A sub-folder or a file is reached
// through the search that listed it, not through its path, so depth is not
// limited by the platform's longest path.
//
// Linux: a listing holds regular files and folders only. FIFOs, sockets and
// devices are left out (opening one could hang the reader); a symbolic link to a
// file is listed as a file under the link's own name; a link to a folder and a
// broken link are left out, so a link loop cannot trap a walk. A path given
// directly to FindFile, FindEntries or IsFolder is followed when it is a link.
// A listing is read whole when the search starts. Searches made from searches
// hold few descriptors however deep they go: a thread keeps its most recently
// opened folders open (an eighth of the descriptor limit, kept between 8 and 128),
// and when the process runs out of descriptors older ones are given back first; a
// search whose folder was given back reopens it by name from the nearest folder
// still open when it next needs it, and fails with ENOENT if the folder there is
// no longer the one it listed. A search started on a path keeps its folder open.
// So a walk goes to any depth with three descriptors free (its start, one level,
// one file); a call that cannot have the one it needs fails with EMFILE.
//
// Windows: the wide forms of the platform's search and open are used, through the
// long-path form, so every entry is reached by its real name at any depth. The
// names and paths given out are their ANSI form, for display only: a character
// the code page cannot hold reads as '?', never as a look-alike that could name
// another file ("p?q.txt" for "p²q.txt", not "p2q.txt"), and a sub-folder or file
// is reached through its search, never by that spelling. An entry whose name no
// Windows path may hold (Wine lists a Linux name such as "a|b" as it stands) is
// reached by the short name the system made for it, or, with none fit, fails with
// EINVAL. A path handed to FindFile, FindEntries or IsFolder is either in the code
// page or, when it would not convert back to itself, in the back end's own form:
// '|' and its UTF-16 units, four hexadecimal digits each
// (framework/win32/native_text.h); dropped items and the command line's paths reach
// the program that way. A path whose last part holds '*', '?', '<', '>' or '"' is a
// pattern, as the platform takes it: FindFile lists every entry that it matches. A
// listing holds what the platform lists, hidden entries and links to files
// included, a link with its own length; a link to a folder (a symbolic link or a
// junction) is left out, as on Linux, so a walk never enters one. A path handed to
// FindFile, FindEntries or IsFolder is followed when it is a link.
#pragma once

#include "framework/afx.h"

#include <cerrno>
#include <cstdio>
#include <memory>

// An entry kept after its search has moved on, so that a walk can open its files
// later than it lists them (framework/batch_reader.h). It belongs to the thread of
// the search that made it, and holds that search's folder as a search would: on
// Linux the folder is reached by its descriptor, reopened when it was given back.
class CFoundFile
{
public:
    CFoundFile();
    ~CFoundFile();
    CFoundFile(CFoundFile&&) noexcept;
    CFoundFile& operator=(CFoundFile&&) noexcept;

    struct Impl; // the back end's, as for CFileFind
    const Impl* Get() const { return m_pImpl.get(); }

private:
    friend class CFileFind;
    std::unique_ptr<Impl> m_pImpl;
};

class CFileFind
{
public:
    CFileFind();
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // The one entry that pszPath names. FALSE when it cannot be listed; for an entry
    // that a listing would leave out (a FIFO, say), errno is ENOENT.
    BOOL FindFile(const char* pszPath);
    // The entry that another search has current, looked up afresh.
    BOOL FindFile(const CFileFind& search);
    // Every entry of the folder pszPath, "." and ".." included. FALSE when
    // nothing can be listed.
    BOOL FindEntries(const char* pszFolder);
    // Every entry of the folder that another search has current.
    BOOL FindEntries(const CFileFind& search);

    // Makes the next entry current. FALSE when the entry it made current is the
    // last one; that entry stays current and valid.
    BOOL FindNextFile();

    // Of the current entry:
    BOOL IsDots() const;
    BOOL IsDirectory() const;
    // The search's folder, made absolute, joined with the entry's name. Valid
    // until the next call on this search.
    const char* GetFilePath() const;
    const char* GetFileName() const;
    // The path as the program keeps it to name the entry again: GetFilePath on
    // Linux; on Windows the code page's form only when it names the entry, else
    // the marked form (framework/win32/native_text.h), not the long-path form.
    // Valid until the next call on this search.
    const char* GetRealPath() const;
    // In bytes, of a link's target; 0 for a folder.
    unsigned long long GetLength() const;
    // Opens the entry for buffered reading in mode "rb". nullptr with errno set
    // when it cannot be opened. Linux: only a regular file is opened, also when
    // something else was put in the entry's place after the listing: EISDIR for a
    // folder, ENOENT for anything else (as FindFile says of it).
    FILE* OpenFile() const;
    // Kept for opening after the search has moved on; empty when there is no
    // current entry.
    CFoundFile GetFoundFile() const;

    void Close();

private:
    struct Impl; // the platform's search state, private to the back end
    std::unique_ptr<Impl> m_pImpl;
};

// TRUE when pszPath names a folder, through a link or not.
BOOL IsFolder(const char* pszPath);

// The length that an open file has now, by its descriptor: a batch reader's
// (framework/batch_reader.h), or StreamDescriptor of OpenFile's stream. FALSE
// when it cannot be looked up.
BOOL GetOpenLength(int hFile, unsigned long long* pnLength);
int StreamDescriptor(FILE* pFile);

// The error that ends the reads of an open file that stopped at nEnd with nError
// (the last read's, or 0), nLength being the file's length when it was opened.
// EIO when they stopped short of it and the file is now shorter: it changed
// while it was read, and what was read is of neither version. Otherwise nError:
// a file the kernel makes as it is read may list more than it holds.
inline int ReadsEndError(int hFile, unsigned long long nEnd, unsigned long long nLength, int nError)
{
    unsigned long long nNow = 0;
    if (nEnd < nLength && GetOpenLength(hFile, &nNow) && nNow < nLength)
        return EIO;
    return nError;
}
