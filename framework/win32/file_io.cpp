// Windows back end of the whole-file reads and replacements, on the wide forms
// and the long-path form, so a name the code page cannot hold, or a path past
// MAX_PATH, is reached as it is. The new content is written beside the file,
// flushed, and moved over it with MoveFileExW, write-through.
#include "framework/win32/win32.h"

#include "framework/file_io.h"
#include "framework/win32/native_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace
{
// Shared by every replacement in the process and atomic, so replacements opened on several threads
// draw different numbers for their temporary names.
std::atomic<unsigned> g_nTemporary{0};

// A code not listed becomes EIO, so the result is nonzero even for an unexpected error and can't
// be taken for success.
int ErrnoOf(DWORD nError)
{
    switch (nError)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    default:
        return EIO;
    }
}

// The absolute long-path form, so the system takes the name as it is; empty
// for a malformed marked path.
std::wstring FullPath(const char* pszPath)
{
    const std::wstring path = PathToNative(pszPath);
    if (path.empty())
        return {};
    // The call returns the length without the terminator when the buffer suffices, otherwise the
    // size needed with it. A 300-character result first returns 301; the buffer grows to 301 and
    // the next call returns 300, which is less, so it fits.
    std::wstring full(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD nLength =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (nLength == 0)
            return {};
        if (nLength < full.size())
        {
            full.resize(nLength);
            // The prefix goes on last: the system no longer resolves relative parts or forward
            // slashes in a prefixed path.
            return LongPath(full);
        }
        full.resize(nLength);
    }
}

} // namespace

int AfxReadFilePieces(const char* pszPath, size_t nMaxBytes, const FilePiece& fnPiece)
{
    const std::wstring path = FullPath(pszPath);
    if (path.empty())
        return EINVAL;
    // Opening a directory this way would fail as access denied, so it is told apart first. A
    // failed query passes through, and CreateFileW reports the reason.
    const DWORD nAttributes = GetFileAttributesW(path.c_str());
    if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    const HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return ErrnoOf(GetLastError());
    int nError = 0;
    LARGE_INTEGER size = {};
    // Only a first check and a hint for fnPiece: it is 0 when the size can't be had, and other
    // programs may still write to the file.
    const unsigned long long nLength =
        GetFileSizeEx(hFile, &size) ? static_cast<unsigned long long>(size.QuadPart) : 0;
    if (nLength > nMaxBytes)
        nError = EFBIG;
    std::string buffer(65536, '\0');
    size_t nTotal = 0;
    // Starting nRead at 1 only lets the loop begin; a read of 0 bytes ends it. The total is
    // checked before fnPiece runs, so no piece reaches past nMaxBytes even if the file grows. An
    // empty file gives no piece and returns 0.
    for (DWORD nRead = 1; nError == 0 && nRead > 0;)
    {
        if (!ReadFile(hFile, buffer.data(), static_cast<DWORD>(buffer.size()), &nRead, nullptr))
            nError = ErrnoOf(GetLastError());
        else if ((nTotal += nRead) > nMaxBytes)
            nError = EFBIG;
        else if (nRead > 0 && !fnPiece(std::string_view(buffer.data(), nRead), nLength))
            nError = ECANCELED;
    }
    CloseHandle(hFile);
    return nError;
}

// An open hFile means the temporary file is still this object's to close and delete.
struct CFileReplacement::State
{
    std::wstring target;
    std::wstring temporary;
    HANDLE hFile = INVALID_HANDLE_VALUE;
};

CFileReplacement::CFileReplacement() = default;

// Dropping an uncommitted replacement leaves the target untouched. The handle is closed first
// because the file was opened without sharing, which would block the deletion.
CFileReplacement::~CFileReplacement()
{
    if (m_pState && m_pState->hFile != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_pState->hFile);
        DeleteFileW(m_pState->temporary.c_str());
    }
}

// Works once per object: a second call fails with EINVAL. The first error stays in m_nError and is
// what later calls return.
int CFileReplacement::Open(const char* pszPath)
{
    if (m_nError != 0 || m_pState)
        return m_nError = m_nError != 0 ? m_nError : EINVAL;
    auto pState = std::make_unique<State>();
    pState->target = FullPath(pszPath);
    if (pState->target.empty())
        return m_nError = EINVAL;
    const DWORD nAttributes = GetFileAttributesW(pState->target.c_str());
    if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return m_nError = EISDIR;
    const size_t nSlash = pState->target.find_last_of(L'\\');
    const std::wstring folder = pState->target.substr(0, nSlash + 1);
    for (unsigned nTry = 0; pState->hFile == INVALID_HANDLE_VALUE; ++nTry)
    {
        pState->temporary = folder + L"~kelomd5-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(g_nTemporary.fetch_add(1)) + L".tmp";
        // CREATE_NEW refuses an existing name instead of overwriting it. Only that refusal is
        // retried, with the next number, for at most 101 attempts.
        pState->hFile = CreateFileW(pState->temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD nError = GetLastError();
        if (pState->hFile == INVALID_HANDLE_VALUE && (nError != ERROR_FILE_EXISTS || nTry == 100))
            return m_nError = ErrnoOf(nError);
    }
    m_pState = std::move(pState);
    return 0;
}

// A failed write makes Commit refuse, so partial content never replaces the target.
int CFileReplacement::Write(std::string_view bytes)
{
    if (m_nError != 0 || !m_pState || m_pState->hFile == INVALID_HANDLE_VALUE)
        return m_nError = m_nError != 0 ? m_nError : EBADF;
    while (!bytes.empty())
    {
        // WriteFile takes a 32-bit count, so 40 MiB goes out as 16, 16 and 8.
        const DWORD nChunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 24));
        DWORD nWritten = 0;
        if (!WriteFile(m_pState->hFile, bytes.data(), nChunk, &nWritten, nullptr))
            return m_nError = ErrnoOf(GetLastError());
        bytes.remove_prefix(nWritten);
    }
    return 0;
}

int CFileReplacement::Commit()
{
    if (m_nError != 0 || !m_pState || m_pState->hFile == INVALID_HANDLE_VALUE)
        return m_nError = m_nError != 0 ? m_nError : EBADF;
    State& state = *m_pState;
    // Flushed before the move, so the target's name doesn't come to stand for content not yet on
    // disk. The error is saved before CloseHandle can overwrite it.
    const BOOL bFlushed = FlushFileBuffers(state.hFile);
    const DWORD nFlushError = GetLastError();
    const BOOL bClosed = CloseHandle(state.hFile);
    // Cleared whatever the outcome, so the destructor won't touch the file and a second Commit
    // gets EBADF.
    state.hFile = INVALID_HANDLE_VALUE;
    if (!bFlushed)
        m_nError = ErrnoOf(nFlushError);
    else if (!bClosed)
        m_nError = ErrnoOf(GetLastError());
    else if (!MoveFileExW(state.temporary.c_str(), state.target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        m_nError = ErrnoOf(GetLastError());
    // The destructor no longer cleans up once the handle is cleared, so a failed Commit deletes
    // the temporary file here.
    if (m_nError != 0)
        DeleteFileW(state.temporary.c_str());
    return m_nError;
}
