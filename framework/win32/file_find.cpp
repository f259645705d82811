// Windows back end of CFileFind, on the wide forms of the platform's file search.
// Entries are reached by their real names through the long-path form; the ANSI
// names and paths are made for display only (framework/win32/native_text.h).
//
// A name the code page cannot hold reads as '?', never as a look-alike that could
// name another file ("p?q.txt" for "p²q.txt", not "p2q.txt"). An entry whose name
// no Windows path may hold (Wine lists a Linux name such as "a|b" as it stands)
// is reached by the short name the system made for it, or, with none fit, fails
// with EINVAL. A path handed to FindFile, FindEntries or IsFolder is either in the
// code page or, when it would not convert back to itself, in the marked form
// ('|' and its UTF-16 units, four hexadecimal digits each); dropped items and the
// command line's paths reach the program that way. A path whose last part holds
// '*', '?', '<', '>' or '"' is a pattern, as the platform takes it. A listing
// holds what the platform lists, hidden entries and links to files included, a
// link with its own length; a link to a folder (a symbolic link or a junction) is
// left out.
#include "framework/win32/win32.h"

#include "framework/file_find.h"
#include "framework/win32/found_file.h"
#include "framework/win32/native_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>

namespace
{

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool StartsWith(const std::wstring& text, const wchar_t* pszStart)
{
    return text.compare(0, wcslen(pszStart), pszStart) == 0;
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

// Where the part after `from` ends once nParts more parts are passed.
size_t SkipParts(const std::wstring& path, size_t from, int nParts)
{
    size_t i = from;
    for (int n = 0; n < nParts; ++n)
    {
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
    }
    return i;
}

// How much of an absolute path is its root, which no listing holds: "C:",
// "\\server\share", "\\?\C:", "\\?\UNC\server\share".
size_t RootLength(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
    {
        if (path.compare(4, 4, L"UNC\\") == 0)
            return SkipParts(path, 8, 2);
        if (path.size() >= 6 && path[5] == L':')
            return 6;
        return SkipParts(path, 4, 1);
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        return SkipParts(path, 2, 2);
    if (path.size() >= 2 && path[1] == L':')
        return 2;
    return 0;
}

// The path without its trailing separators, but never shorter than its root.
size_t TrimmedEnd(const std::wstring& path)
{
    const size_t nRoot = RootLength(path);
    size_t nEnd = path.size();
    while (nEnd > nRoot && IsSeparator(path[nEnd - 1]))
        --nEnd;
    return nEnd;
}

bool IsLiteral(const std::wstring& path)
{
    return StartsWith(path, L"\\\\?\\");
}

// Absolute, with "." and ".." resolved and '/' made '\'. A path in the long-path
// form is taken as it stands, as the system takes it: a dropped item comes so,
// since its name may end in a dot or a blank, which the resolving would drop.
bool FullPath(const char* pszPath, std::wstring& out)
{
    const std::wstring path = PathToNative(pszPath);
    if (IsLiteral(path))
    {
        out = path;
        return true;
    }
    DWORD nSize = path.empty() ? 0 : GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (nSize != 0)
    {
        out.resize(nSize);
        DWORD nGot = GetFullPathNameW(path.c_str(), nSize, out.data(), nullptr);
        if (nGot != 0 && nGot < nSize)
        {
            out.resize(nGot);
            return true;
        }
        nSize = nGot; // more when the current folder changed in between
    }
    if (path.empty())
        SetLastError(ERROR_PATH_NOT_FOUND);
    SetErrnoFromLastError();
    return false;
}

// An absolute path as the user knows it, without the long-path prefix.
std::wstring Shown(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    if (IsLiteral(path))
        return path.substr(4);
    return path;
}

// The folder that holds folder, or folder itself for a root.
std::wstring Parent(const std::wstring& folder)
{
    const size_t nSeparator = folder.find_last_of(L"\\/");
    if (nSeparator == std::wstring::npos || nSeparator < RootLength(folder))
        return folder;
    std::wstring parent = folder.substr(0, nSeparator);
    parent.resize(TrimmedEnd(parent));
    return parent;
}

// The platform takes these in the last part of a search as wildcards. No Windows
// name holds one, but a Linux name listed by Wine may.
bool IsPattern(const std::wstring& name)
{
    return name.find_first_of(L"*?<>\"") != std::wstring::npos;
}

// Fit to stand in a path.
bool IsPathName(const wchar_t* pszName)
{
    for (const wchar_t* p = pszName; *p != L'\0'; ++p)
    {
        if (*p < L' ' || wcschr(L"<>:\"/\\|?*", *p) != nullptr)
            return false;
    }
    return true;
}

// Wine lists a Linux name as it stands, with characters that no Windows path may
// hold: the system refuses such a path, and as a pattern '*' or '?' could reach
// another file. Such an entry is reached by the short name the system made for it,
// when that is fit for a path. Null when it cannot be reached.
const wchar_t* ReachableName(const WIN32_FIND_DATAW& data)
{
    if (IsPathName(data.cFileName))
        return data.cFileName;
    if (data.cAlternateFileName[0] != L'\0' && IsPathName(data.cAlternateFileName))
        return data.cAlternateFileName;
    return nullptr;
}

bool IsDotsName(const wchar_t* pszName)
{
    return pszName[0] == L'.' &&
           (pszName[1] == L'\0' || (pszName[1] == L'.' && pszName[2] == L'\0'));
}

// A symbolic link or junction to a folder, which a listing leaves out: a walk that
// entered one that leads back up would go round until the path grew too long. Other
// reparse points, such as a cloud provider's folders, are folders to walk. Wine
// reports a Unix link to a folder as a reparse point with no tag.
bool IsLinkedFolder(const WIN32_FIND_DATAW& data)
{
    const DWORD nLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (data.dwFileAttributes & nLink) == nLink && !IsDotsName(data.cFileName) &&
           (data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0));
}

} // namespace

struct CFileFind::Impl
{
    // Absolute, without a trailing separator, so "C:" for a drive's root; in the
    // entries' own names, for display. Empty for a root found by itself, whose name
    // is then its whole path.
    std::wstring folder;
    // The same folder as the system is asked for it: a name no path may hold is
    // replaced by its short name.
    std::wstring route;
    // A listing keeps its handle until the last entry has been read ahead.
    HANDLE hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW current;
    WIN32_FIND_DATAW next; // read ahead, so FindNextFile can tell whether more follow
    bool bCurrent = false;
    bool bNext = false;
    std::string name;             // the current entry's name, for display
    mutable std::string path;     // its path, for display
    mutable std::string realPath; // its real path, in the program's form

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

    std::wstring EntryPath() const
    {
        if (folder.empty())
            return current.cFileName;
        return folder + L'\\' + current.cFileName;
    }

    // The current entry's path as the system is asked for it.
    bool EntryRoute(std::wstring& out) const
    {
        if (folder.empty())
        {
            out = current.cFileName;
            return true;
        }
        const wchar_t* pszName = ReachableName(current);
        if (!pszName)
        {
            errno = EINVAL; // it is there, but cannot be named: not to be passed over
            return false;
        }
        out = route + L'\\' + pszName;
        return true;
    }

    // The current entry as a folder to list: "." and ".." resolved, the rest by name.
    bool EntryFolder(std::wstring& shown, std::wstring& reached) const
    {
        if (folder.empty() || !IsDotsName(current.cFileName))
        {
            if (!EntryRoute(reached))
                return false;
            shown = EntryPath();
            shown.resize(TrimmedEnd(shown));
            reached.resize(TrimmedEnd(reached));
            return true;
        }
        const bool bUp = current.cFileName[1] == L'.';
        shown = bUp ? Parent(folder) : folder;
        reached = bUp ? Parent(route) : route;
        return true;
    }

    // The entries that pattern matches in the folder, given both ways.
    static std::unique_ptr<Impl> List(std::wstring shownFolder, std::wstring reachedFolder,
                                      const wchar_t* pszPattern)
    {
        auto pImpl = std::make_unique<Impl>();
        pImpl->folder = std::move(shownFolder);
        pImpl->route = std::move(reachedFolder);
        pImpl->hFind =
            FindFirstFileW(LongPath(pImpl->route + L'\\' + pszPattern).c_str(), &pImpl->next);
        if (pImpl->hFind == INVALID_HANDLE_VALUE)
        {
            SetErrnoFromLastError();
            return nullptr;
        }
        if (!pImpl->ReadPastLinkedFolders())
        {
            errno = ENOENT; // it matched links to folders only
            return nullptr;
        }
        pImpl->bNext = true;
        return pImpl;
    }

    // Whether an entry to list is read ahead, once those a listing leaves out are
    // passed over.
    bool ReadPastLinkedFolders()
    {
        while (IsLinkedFolder(next))
        {
            if (!::FindNextFileW(hFind, &next))
                return false;
        }
        return true;
    }

    // The one entry that the system reaches at entryRoute, in the folder given both
    // ways; with no folder, entryRoute is a root such as "C:\".
    static std::unique_ptr<Impl> Lookup(const std::wstring& entryRoute, std::wstring shownFolder,
                                        std::wstring reachedFolder)
    {
        auto pImpl = std::make_unique<Impl>();
        WIN32_FIND_DATAW& data = pImpl->next;
        if (shownFolder.empty())
        {
            // A root is in no listing: it stands by itself, named by its path.
            DWORD nAttributes = GetFileAttributesW(LongPath(entryRoute).c_str());
            if (nAttributes == INVALID_FILE_ATTRIBUTES)
            {
                SetErrnoFromLastError();
                return nullptr;
            }
            if (entryRoute.size() >= sizeof data.cFileName / sizeof data.cFileName[0])
            {
                errno = ENAMETOOLONG;
                return nullptr;
            }
            const std::wstring root = Shown(entryRoute);
            data = WIN32_FIND_DATAW{};
            data.dwFileAttributes = nAttributes;
            wmemcpy(data.cFileName, root.c_str(), root.size() + 1);
        }
        else
        {
            HANDLE hFind = FindFirstFileW(LongPath(entryRoute).c_str(), &data);
            if (hFind == INVALID_HANDLE_VALUE)
            {
                SetErrnoFromLastError();
                return nullptr;
            }
            // The system takes such a name as a pattern; only the entry of that very
            // name will do.
            const wchar_t* pszName = entryRoute.c_str() + entryRoute.find_last_of(L"\\/") + 1;
            bool bFound = !IsPattern(pszName) || wcscmp(data.cFileName, pszName) == 0;
            while (!bFound && ::FindNextFileW(hFind, &data))
                bFound = wcscmp(data.cFileName, pszName) == 0;
            FindClose(hFind);
            if (!bFound)
            {
                errno = ENOENT;
                return nullptr;
            }
        }
        pImpl->folder = std::move(shownFolder);
        pImpl->route = std::move(reachedFolder);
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
    std::wstring full;
    if (!FullPath(pszPath, full))
        return FALSE;
    const size_t nRoot = RootLength(full);
    const size_t nEnd = TrimmedEnd(full);
    if (nEnd <= nRoot)
    {
        auto pRoot = Impl::Lookup(full.substr(0, nRoot) + L'\\', std::wstring(), std::wstring());
        if (!pRoot)
            return FALSE;
        m_pImpl = std::move(pRoot);
        return TRUE;
    }
    size_t nSeparator = nEnd - 1;
    while (nSeparator > nRoot && !IsSeparator(full[nSeparator]))
        --nSeparator;
    if (!IsSeparator(full[nSeparator]))
    {
        errno = ENOENT;
        return FALSE;
    }
    std::wstring parent = full.substr(0, nSeparator);
    parent.resize(TrimmedEnd(parent));
    const std::wstring name = full.substr(nSeparator + 1, nEnd - nSeparator - 1);
    if (IsPattern(name) && !IsLiteral(full))
    {
        auto pMatches = Impl::List(parent, parent, name.c_str());
        if (!pMatches)
            return FALSE;
        m_pImpl = std::move(pMatches);
        return TRUE;
    }
    auto pNext = Impl::Lookup(full.substr(0, nEnd), Shown(parent), parent);
    if (!pNext)
        return FALSE;
    // "dir\" names the folder dir, and nothing when dir is a file.
    if (nEnd < full.size() && !(pNext->next.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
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
    std::wstring entry;
    if (!from.EntryRoute(entry))
        return FALSE;
    auto pNext = Impl::Lookup(entry, from.folder, from.route);
    if (!pNext)
        return FALSE;
    // The listed name stands: looked up by name, "." would come back as its folder's.
    wmemcpy(pNext->next.cFileName, from.current.cFileName,
            sizeof from.current.cFileName / sizeof from.current.cFileName[0]);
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
    std::wstring full;
    if (!FullPath(pszFolder, full))
        return FALSE;
    full.resize(TrimmedEnd(full));
    auto pNext = Impl::List(Shown(full), full, L"*.*");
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
    std::wstring shown;
    std::wstring reached;
    if (!from.EntryFolder(shown, reached))
        return FALSE;
    auto pNext = Impl::List(std::move(shown), std::move(reached), L"*.*");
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
    s.name = TextFromNative(s.current.cFileName);
    // Any failure to read ahead ends the listing, as the end of the folder would.
    s.bNext = s.hFind != INVALID_HANDLE_VALUE && ::FindNextFileW(s.hFind, &s.next) &&
              s.ReadPastLinkedFolders();
    if (!s.bNext)
        s.EndSearch(); // a walk then holds no handle for a level it has read through
    return s.bNext;
}

BOOL CFileFind::IsDots() const
{
    return m_pImpl && m_pImpl->bCurrent && IsDotsName(m_pImpl->current.cFileName);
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
    m_pImpl->path = TextFromNative(m_pImpl->EntryPath());
    return m_pImpl->path.c_str();
}

const char* CFileFind::GetRealPath() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
        return "";
    std::wstring path = m_pImpl->EntryPath();
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    m_pImpl->realPath = PathFromNative(path);
    return m_pImpl->realPath.c_str();
}

const char* CFileFind::GetFileName() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
        return "";
    return m_pImpl->name.c_str();
}

unsigned long long CFileFind::GetLength() const
{
    if (!m_pImpl || !m_pImpl->bCurrent ||
        (m_pImpl->current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    const WIN32_FIND_DATAW& data = m_pImpl->current;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct CFoundFile::Impl
{
    std::wstring route; // as the system is asked for it, in the long-path form
    int nError;         // when the entry cannot be named: the errno of opening it
};

CFoundFile::CFoundFile() = default;
CFoundFile::~CFoundFile() = default;
CFoundFile::CFoundFile(CFoundFile&&) noexcept = default;
CFoundFile& CFoundFile::operator=(CFoundFile&&) noexcept = default;

const wchar_t* FoundRoute(const CFoundFile& file, int* pnError)
{
    const CFoundFile::Impl* pFile = file.Get();
    *pnError = pFile ? pFile->nError : EINVAL;
    return *pnError == 0 ? pFile->route.c_str() : nullptr;
}

unsigned long long CFileFind::GetDiskOrder() const
{
    return 0;
}

CFoundFile CFileFind::GetFoundFile() const
{
    CFoundFile file;
    if (!m_pImpl || !m_pImpl->bCurrent)
        return file;
    std::wstring entry;
    int nError = m_pImpl->EntryRoute(entry) ? 0 : errno;
    file.m_pImpl.reset(
        new CFoundFile::Impl{nError == 0 ? LongPath(entry) : std::wstring(), nError});
    return file;
}

FILE* CFileFind::OpenFile() const
{
    if (!m_pImpl || !m_pImpl->bCurrent)
    {
        errno = EINVAL;
        return nullptr;
    }
    std::wstring entry;
    if (!m_pImpl->EntryRoute(entry))
        return nullptr;
    return _wfopen(LongPath(entry).c_str(), L"rb");
}

void CFileFind::Close()
{
    m_pImpl.reset();
}

BOOL IsFolder(const char* pszPath)
{
    std::wstring full;
    if (pszPath == nullptr || !FullPath(pszPath, full))
        return FALSE;
    DWORD nAttributes = GetFileAttributesW(LongPath(full).c_str());
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL GetOpenLength(int hFile, unsigned long long* pnLength)
{
    struct _stat64 st;
    if (_fstat64(hFile, &st) != 0)
        return FALSE;
    *pnLength = static_cast<unsigned long long>(st.st_size);
    return TRUE;
}

int StreamDescriptor(FILE* pFile)
{
    return _fileno(pFile);
}
