// Linux back end of the whole-file reads and replacements. The new content is
// written beside the file under a name of its own, flushed with fsync and only
// then renamed over the file, which the kernel does in one step: a reader sees
// the old file or the new one, never half of either.
#include "framework/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
std::atomic<unsigned> g_nTemporary{0};

struct Closer
{
    void operator()(const int* pFd) const
    {
        if (*pFd >= 0)
            close(*pFd);
    }
};

// The folder of a path, with its final '/'; "./" for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t nSlash = path.rfind('/');
    return nSlash == std::string::npos ? std::string("./") : path.substr(0, nSlash + 1);
}

int WriteAll(int fd, std::string_view contents)
{
    while (!contents.empty())
    {
        const ssize_t n = write(fd, contents.data(), contents.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        contents.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// A link is replaced where it leads, not by a plain file in its place.
std::string Target(const char* pszPath)
{
    struct stat st;
    if (lstat(pszPath, &st) == 0 && S_ISLNK(st.st_mode))
    {
        std::unique_ptr<char, decltype(&free)> pszReal(realpath(pszPath, nullptr), &free);
        if (pszReal)
            return pszReal.get();
    }
    return pszPath;
}
} // namespace

int AfxReadFilePieces(const char* pszPath, size_t nMaxBytes, const FilePiece& fnPiece)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    std::unique_ptr<int, Closer> closer(&fd);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // The length is only a hint: files under /proc say 0 and still have text.
    const unsigned long long nLength =
        S_ISREG(st.st_mode) ? static_cast<unsigned long long>(st.st_size) : 0;
    if (nLength > nMaxBytes)
        return EFBIG;
    char buffer[65536];
    size_t nTotal = 0;
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        nTotal += static_cast<size_t>(n);
        if (nTotal > nMaxBytes)
            return EFBIG;
        if (!fnPiece(std::string_view(buffer, static_cast<size_t>(n)), nLength))
            return ECANCELED;
    }
}

struct CFileReplacement::State
{
    std::string target;
    std::string temporary;
    int fd = -1;
};

CFileReplacement::CFileReplacement() = default;

CFileReplacement::~CFileReplacement()
{
    if (m_pState && m_pState->fd >= 0)
    {
        close(m_pState->fd);
        unlink(m_pState->temporary.c_str());
    }
}

int CFileReplacement::Open(const char* pszPath)
{
    if (m_nError != 0 || m_pState)
        return m_nError = m_nError != 0 ? m_nError : EINVAL;
    auto pState = std::make_unique<State>();
    pState->target = Target(pszPath);
    struct stat old;
    const bool bExists = stat(pState->target.c_str(), &old) == 0;
    if (bExists && S_ISDIR(old.st_mode))
        return m_nError = EISDIR;

    // A short name of our own: the target's name with a suffix could pass the
    // longest name the folder takes. Made with 0666, so the umask applies as to
    // any new file.
    for (unsigned nTry = 0; pState->fd < 0; ++nTry)
    {
        pState->temporary = FolderOf(pState->target) + ".kelomd5-" + std::to_string(getpid()) +
                            "-" + std::to_string(g_nTemporary.fetch_add(1));
        pState->fd = open(pState->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (pState->fd < 0 && (errno != EEXIST || nTry == 100))
            return m_nError = errno;
    }
    m_pState = std::move(pState);
    if (bExists && fchmod(m_pState->fd, old.st_mode & 07777) != 0)
        return m_nError = errno;
    return 0;
}

int CFileReplacement::Write(std::string_view bytes)
{
    if (m_nError != 0 || !m_pState || m_pState->fd < 0)
        return m_nError = m_nError != 0 ? m_nError : EBADF;
    return m_nError = WriteAll(m_pState->fd, bytes);
}

int CFileReplacement::Commit()
{
    if (m_nError != 0 || !m_pState || m_pState->fd < 0)
        return m_nError = m_nError != 0 ? m_nError : EBADF;
    State& state = *m_pState;
    if (fsync(state.fd) != 0)
        return m_nError = errno;
    const int nClosed = close(state.fd);
    state.fd = -1;
    if (nClosed != 0 || rename(state.temporary.c_str(), state.target.c_str()) != 0)
    {
        m_nError = errno;
        unlink(state.temporary.c_str());
        return m_nError;
    }
    // The rename itself reaches the disk with its folder.
    const int nFolder = open(FolderOf(state.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder >= 0)
    {
        fsync(nFolder);
        close(nFolder);
    }
    return 0;
}
