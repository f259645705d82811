// File search: a search lists every entry of one folder, or the one entry a path
// names, in the platform's order, and makes them current one at a time.
//
// - A search, and every search made from it, belongs to the thread that made it.
// - Names are handed on as the file system stores them, and a name found is never
//   taken as a wildcard. (On Windows a path whose last part holds one is a
//   pattern: FindFile lists what it matches.)
// - A listing holds regular files and folders; a link to a file is listed under
//   its own name, a link to a folder is left out, so a walk never enters one. A
//   path given to FindFile, FindEntries or IsFolder is followed when it is a link.
// - A sub-folder or file is reached through the search that listed it, so depth is
//   not limited by the platform's longest path.
//
// How each platform keeps these: framework/linux/file_find.cpp (descriptors, what
// else a listing leaves out) and framework/win32/file_find.cpp (wide names, what
// the ANSI names shown are).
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
    // A number to sort entries by so that their data is read in the order it
    // likely lies on the disk: Linux: the inode number, as listed; Windows: 0,
    // since the listing says nothing of where data lies, and the order found
    // stands.
    unsigned long long GetDiskOrder() const;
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
