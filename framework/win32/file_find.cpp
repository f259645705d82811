// Windows back end of CFileFind, on the ANSI forms of the platform's file search.
// Paths are byte strings in the ANSI code page and go to the system untouched.
#include "framework/win32/win32.h"

#include "framework/file_find.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{

constexpr size_t npos = std::string::npos;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The system takes these as wildcards in a search pattern. No stored name holds one,
// but a name the ANSI code page cannot hold comes back with '?' in it, and as a
// pattern that could match a different file.
bool HasWildcard(const char* pszName)
{
    return strpbrk(pszName, "*?<>\"") != nullptr;
}

bool PathHasWildcard(const char* pszPath)
{
    // "\\?\" is the prefix of a path taken as it is, not a pattern.
    if (strncmp(pszPath, "\\\\?\\", 4) == 0)
        pszPath += 4;
    return HasWildcard(pszPath);
}

// What the C library would make of a system error code.
int ErrnoOf(DWORD nError)
{
    switch (nError)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME: // such a name cannot exist
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        // Write protection, drive not ready, sharing violation and the like.
        if (nError >= ERROR_WRITE_PROTECT && nError <= ERROR_SHARING_BUFFER_EXCEEDED)
            return EACCES;
        return EINVAL;
    }
}

void SetErrnoFromLastError()
{
    errno = ErrnoOf(GetLastError());
}

// Walked by character: in a double-byte code page such as GBK a character's second
// byte can be '\\'.
struct PathSplit
{
    size_t nEnd = 0;              // where the path ends without its trailing separators
    size_t nLastSeparator = npos; // the separator before the last component
};

PathSplit Split(const std::string& path)
{
    PathSplit split;
    size_t nSeparator = npos;
    for (size_t i = 0; i < path.size();)
    {
        if (IsSeparator(path[i]))
        {
            nSeparator = i++;
            continue;
        }
        bool bDouble = IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size();
        i += bDouble ? 2 : 1;
        split.nEnd = i;
        split.nLastSeparator = nSeparator;
    }
    return split;
}

bool FullPath(const char* pszPath, std::string& out)
{
    DWORD nSize = GetFullPathNameA(pszPath, 0, nullptr, nullptr);
    while (nSize != 0)
    {
        out.resize(nSize);
        DWORD nGot = GetFullPathNameA(pszPath, nSize, out.data(), nullptr);
        if (nGot != 0 && nGot < nSize)
        {
            out.resize(nGot);
            return true;
        }
        nSize = nGot; // more when the current folder changed in between
    }
    SetErrnoFromLastError();
    return false;
}

} // namespace

struct CFileFind::Impl
{
    // Absolute, without a trailing separator, so "C:" for a drive's root. Empty for a
    // root found by itself, whose name is then its whole path.
    std::string folder;
    // A listing keeps its handle until the last entry has been read ahead.
    HANDLE hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA current;
    WIN32_FIND_DATAA next; // read ahead, so FindNextFile can tell whether more follow
    bool bCurrent = false;
    bool bNext = false;
    mutable std::string path;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { EndSearch(); }

    void EndSearch()
    {
        if (hFind != INVALID_HANDLE_VALUE)
            FindClose(hFind);
        hFind = INVALID_HANDLE_VALUE;
    }

    std::string EntryPath() const
    {
        if (folder.empty())
            return current.cFileName;
        std::string entry = folder;
        entry += '\\';
        entry += current.cFileName;
        return entry;
    }

    static std::unique_ptr<Impl> List(std::string absoluteFolder)
    {
        auto pImpl = std::make_unique<Impl>();
        pImpl->folder = std::move(absoluteFolder);
        pImpl->hFind = FindFirstFileA((pImpl->folder + "\\*.*").c_str(), &pImpl->next);
        if (pImpl->hFind == INVALID_HANDLE_VALUE)
        {
            SetErrnoFromLastError();
            return nullptr;
        }
        pImpl->bNext = true;
        return pImpl;
    }

    // The one entry at entryPath, in the folder parentFolder; with no parentFolder,
    // entryPath is a root such as "C:\".
    static std::unique_ptr<Impl> Lookup(const std::string& entryPath, std::string parentFolder)
    {
        auto pImpl = std::make_unique<Impl>();
        WIN32_FIND_DATAA& data = pImpl->next;
        if (parentFolder.empty())
        {
            // A root is in no listing: it stands by itself, named by its path.
            DWORD nAttributes = GetFileAttributesA(entryPath.c_str());
            if (nAttributes == INVALID_FILE_ATTRIBUTES)
            {
                SetErrnoFromLastError();
                return nullptr;
            }
            if (entryPath.size() >= sizeof data.cFileName)
            {
                errno = ENAMETOOLONG;
                return nullptr;
            }
            data = WIN32_FIND_DATAA{};
            data.dwFileAttributes = nAttributes;
            memcpy(data.cFileName, entryPath.c_str(), entryPath.size() + 1);
        }
        else
        {
            HANDLE hFind = FindFirstFileA(entryPath.c_str(), &data);
            if (hFind == INVALID_HANDLE_VALUE)
            {
                SetErrnoFromLastError();
                return nullptr;
            }
            FindClose(hFind);
        }
        pImpl->folder = std::move(parentFolder);
        pImpl->bNext = true;
        return pImpl;
    }
};

CFileFind::CFileFind() = default;

CFileFind::~CFileFind() = default;

BOOL CFileFind::FindFile(const char* pszPath)
{
    if (pszPath == nullptr)
    {
        errno = EINVAL;
        return FALSE;
    }
    if (PathHasWildcard(pszPath))
    {
        errno = ENOENT;
        return FALSE;
    }
    std::string full;
    if (!FullPath(pszPath, full))
        return FALSE;
    PathSplit split = Split(full);
    std::string entry = full.substr(0, split.nEnd);
    std::string parent;
    if (split.nLastSeparator == npos)
        entry += '\\'; // a drive's root
    else
        parent = full.substr(0, Split(full.substr(0, split.nLastSeparator)).nEnd);
    auto pNext = Impl::Lookup(entry, std::move(parent));
    if (!pNext)
        return FALSE;
    // "dir\" names the folder dir, and nothing when dir is a file.
    if (split.nEnd < full.size() && !(pNext->next.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        errno = ENOTDIR;
        return FALSE;
    }
    m_pImpl = std::move(pNext);
    return TRUE;
}

BOOL CFileFind::FindFile(const CFileFind& search)
{
    if (!search.m_pImpl || !search.m_pImpl->bCurrent)
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    if (HasWildcard(from.current.cFileName))
    {
        errno = ENOENT;
        return FALSE;
    }
    auto pNext = Impl::Lookup(from.EntryPath(), from.folder);
    if (!pNext)
        return FALSE;
    // The listed name stands: looked up by name, "." would come back as its folder's.
    memcpy(pNext->next.cFileName, from.current.cFileName, sizeof from.current.cFileName);
    m_pImpl = std::move(pNext);
    return TRUE;
}

BOOL CFileFind::FindEntries(const char* pszFolder)
{
    if (pszFolder == nullptr)
    {
        errno = EINVAL;
        return FALSE;
    }
    if (PathHasWildcard(pszFolder))
    {
        errno = ENOENT;
        return FALSE;
    }
    std::string full;
    if (!FullPath(pszFolder, full))
        return FALSE;
    full.resize(Split(full).nEnd);
    auto pNext = Impl::List(std::move(full));
    if (!pNext)
        return FALSE;
    m_pImpl = std::move(pNext);
    return TRUE;
}

BOOL CFileFind::FindEntries(const CFileFind& search)
{
    if (!search.m_pImpl || !search.m_pImpl->bCurrent)
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    if (!(from.current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        errno = ENOTDIR;
        return FALSE;
    }
    if (HasWildcard(from.current.cFileName))
    {
        errno = ENOENT;
        return FALSE;
    }
    std::string folder = from.EntryPath();
    folder.resize(Split(folder).nEnd);
    auto pNext = Impl::List(std::move(folder));
    if (!pNext)
        return FALSE;
    // Only now: search may be this very object.
    m_pImpl = std::move(pNext);
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_pImpl || !m_pImpl->bNext)
        return FALSE;
    Impl& s = *m_pImpl;
    s.current = s.next;
    s.bCurrent = true;
    // Any failure to read ahead ends the listing, as the end of the folder would.
    s.bNext = s.hFind != INVALID_HANDLE_VALUE && ::FindNextFileA(s.hFind, &s.next);
    if (!s.bNext)
        s.EndSearch(); // a walk then holds no handle for a level it has read through
    return s.bNext;
}

BOOL CFileFind::IsDots() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
        return FALSE;
    const char* pszName = m_pImpl->current.cFileName;
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

BOOL CFileFind::IsDirectory() const
{
    return m_pImpl && m_pImpl->bCurrent &&
           (m_pImpl->current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

const char* CFileFind::GetFilePath() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
        return "";
    m_pImpl->path = m_pImpl->EntryPath();
    return m_pImpl->path.c_str();
}

const char* CFileFind::GetFileName() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
        return "";
    return m_pImpl->current.cFileName;
}

unsigned long long CFileFind::GetLength() const
{
    if (!m_pImpl || !m_pImpl->bCurrent ||
        (m_pImpl->current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    const WIN32_FIND_DATAA& data = m_pImpl->current;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

FILE* CFileFind::OpenFile() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
    {
        errno = EINVAL;
        return nullptr;
    }
    return fopen(GetFilePath(), "rb");
}

void CFileFind::Close()
{
    m_pImpl.reset();
}

BOOL IsFolder(const char* pszPath)
{
    if (pszPath == nullptr)
        return FALSE;
    DWORD nAttributes = GetFileAttributesA(pszPath);
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
}
