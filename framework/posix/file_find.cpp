// Linux back end of CFileFind. Every entry is reached relative to its search's
// folder descriptor, so neither depth nor path length is limited by PATH_MAX.
#include "framework/file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Flags byte stored in front of each name.
constexpr unsigned char kDir = 1;
// Set only for an entry named by a path given directly, which may be a link to a folder.
// Listed folders are never links, so they are entered with O_NOFOLLOW: a folder swapped
// for a link after listing cannot lead a walk into a loop.
constexpr unsigned char kFollow = 2;

// One component of a search's absolute folder. Searches down a tree share their
// ancestors, so each level costs its own name rather than its whole path.
struct FolderNode
{
    std::shared_ptr<FolderNode> parent;
    std::string name; // a root node holds an absolute path with no trailing '/'; "" is "/"
    size_t length;    // of the whole path this node stands for

    FolderNode(std::shared_ptr<FolderNode> parentNode, std::string nodeName)
        : parent(std::move(parentNode)), name(std::move(nodeName)),
          length(parent ? parent->length + 1 + name.size() : name.size())
    {
    }

    ~FolderNode()
    {
        // Freed one link at a time: a 10,000-deep chain freed recursively could overflow the stack.
        std::shared_ptr<FolderNode> node = std::move(parent);
        while (node && node.use_count() == 1)
        {
            std::shared_ptr<FolderNode> next = std::move(node->parent);
            node = std::move(next);
        }
    }
};

// pszDir made absolute with getcwd() when relative; empty and "." components are
// dropped so that no "//" appears. ".." is kept: resolving it lexically could be wrong
// across links.
bool AbsoluteFolder(const char* pszDir, size_t nLen, std::string& out)
{
    out.clear();
    if (nLen == 0 || pszDir[0] != '/')
    {
        char* pszCwd = getcwd(nullptr, 0);
        if (pszCwd == nullptr)
            return false;
        out = pszCwd;
        free(pszCwd);
        if (out == "/")
            out.clear();
    }
    size_t i = 0;
    while (i < nLen)
    {
        while (i < nLen && pszDir[i] == '/')
            ++i;
        size_t start = i;
        while (i < nLen && pszDir[i] != '/')
            ++i;
        size_t n = i - start;
        if (n == 0 || (n == 1 && pszDir[start] == '.'))
            continue;
        out += '/';
        out.append(pszDir + start, n);
    }
    return true;
}

std::shared_ptr<FolderNode> ChildFolder(const std::shared_ptr<FolderNode>& parent,
                                        const char* pszName)
{
    // Only FindFile("/") makes an entry whose name is absolute.
    if (pszName[0] == '/')
        return std::make_shared<FolderNode>(nullptr, std::string());
    return std::make_shared<FolderNode>(parent, pszName);
}

bool IsDotsName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

// A walk keeps one descriptor open per folder level, and a desktop's soft limit of 1024
// would cap its depth well below what the hard limit allows.
void RaiseDescriptorLimit()
{
    static const bool raised = []
    {
        int nSaved = errno;
        rlimit lim{};
        bool ok = getrlimit(RLIMIT_NOFILE, &lim) == 0;
        if (ok && lim.rlim_cur < lim.rlim_max)
        {
            lim.rlim_cur = lim.rlim_max;
            ok = setrlimit(RLIMIT_NOFILE, &lim) == 0;
        }
        errno = nSaved;
        return ok;
    }();
    (void)raised;
}

// Which kind a listed entry is, or false when the listing leaves it out.
bool Classify(int nDirFd, const char* pszName, unsigned char nType, unsigned char& flags)
{
    if (IsDotsName(pszName))
    {
        flags = kDir;
        return true;
    }
    struct stat st;
    switch (nType)
    {
    case DT_REG:
        flags = 0;
        return true;
    case DT_DIR:
        flags = kDir;
        return true;
    case DT_UNKNOWN:
        // Some file systems leave the type out; ask without following first so a link
        // to a folder is not taken for a folder.
        if (fstatat(nDirFd, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
        {
            flags = kDir;
            return true;
        }
        if (S_ISREG(st.st_mode))
        {
            flags = 0;
            return true;
        }
        if (!S_ISLNK(st.st_mode))
            return false;
        [[fallthrough]];
    case DT_LNK:
        if (fstatat(nDirFd, pszName, &st, 0) != 0 || !S_ISREG(st.st_mode))
            return false;
        flags = 0;
        return true;
    default:
        return false;
    }
}

// A folder's descriptor, shared by the searches that look things up in it.
struct FolderFd
{
    int fd;
    explicit FolderFd(int nFd) : fd(nFd) {}
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd() { close(fd); }
};

} // namespace

struct CFileFind::Impl
{
    static constexpr size_t npos = static_cast<size_t>(-1);

    std::shared_ptr<FolderFd> dir;
    std::shared_ptr<FolderNode> folder;
    std::vector<char> names;       // per entry: flags byte, name, NUL
    std::vector<uint32_t> offsets; // of each entry's flags byte in names
    size_t current = npos;
    mutable std::string path;
    // A one-entry search has its length from the look-up that found the entry.
    bool bLengthKnown = false;
    unsigned long long nLength = 0;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    bool Open(int nFd)
    {
        if (nFd < 0)
            return false;
        dir = std::make_shared<FolderFd>(nFd);
        return true;
    }

    int Fd() const { return dir->fd; }
    bool HasCurrent() const { return current < offsets.size(); }
    unsigned char Flags() const { return static_cast<unsigned char>(names[offsets[current]]); }
    const char* Name() const { return names.data() + offsets[current] + 1; }

    bool Add(const char* pszName, size_t nLen, unsigned char flags)
    {
        if (names.size() + nLen + 2 > UINT32_MAX)
        {
            errno = EOVERFLOW;
            return false;
        }
        offsets.push_back(static_cast<uint32_t>(names.size()));
        names.push_back(static_cast<char>(flags));
        names.insert(names.end(), pszName, pszName + nLen + 1);
        return true;
    }

    // Reads the whole folder now, so that only the descriptor stays open per level.
    bool List()
    {
        alignas(8) char buffer[16384];
        for (;;)
        {
            ssize_t nRead = getdents64(Fd(), buffer, sizeof buffer);
            if (nRead < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (nRead == 0)
                break;
            for (ssize_t pos = 0; pos < nRead;)
            {
                const auto* pEntry = reinterpret_cast<const struct dirent64*>(buffer + pos);
                pos += pEntry->d_reclen;
                unsigned char flags = 0;
                if (!Classify(Fd(), pEntry->d_name, pEntry->d_type, flags))
                    continue;
                if (!Add(pEntry->d_name, strlen(pEntry->d_name), flags))
                    return false;
            }
        }
        if (offsets.empty())
        {
            // A folder removed while open lists nothing, not even "." and "..".
            errno = ENOENT;
            return false;
        }
        names.shrink_to_fit();
        offsets.shrink_to_fit();
        return true;
    }

    // A one-entry search for pszName in the folder, if it is a file or a folder.
    bool SetSingle(const char* pszName, size_t nLen, unsigned char follow, bool bMustBeDir)
    {
        struct stat st;
        if (fstatat(Fd(), pszName, &st, 0) != 0)
            return false;
        if (bMustBeDir && !S_ISDIR(st.st_mode))
        {
            errno = ENOTDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        {
            errno = ENOENT; // a listing would leave it out too
            return false;
        }
        bLengthKnown = true;
        nLength = static_cast<unsigned long long>(st.st_size); // a folder reports 0 before this
        return Add(pszName, nLen,
                   static_cast<unsigned char>(follow | (S_ISDIR(st.st_mode) ? kDir : 0)));
    }
};

CFileFind::CFileFind() = default;

CFileFind::~CFileFind() = default;

BOOL CFileFind::FindFile(const char* pszPath)
{
    RaiseDescriptorLimit();
    if (pszPath == nullptr)
    {
        errno = EINVAL;
        return FALSE;
    }
    auto next = std::make_unique<Impl>();
    size_t nLen = strlen(pszPath);
    size_t nEnd = nLen;
    while (nEnd > 1 && pszPath[nEnd - 1] == '/')
        --nEnd;
    // "dir/" names the folder dir, and fails when dir is not one, as stat() would.
    bool bTrailingSlash = nEnd < nLen;
    if (nEnd == 0)
    {
        errno = ENOENT;
        return FALSE;
    }

    size_t nNameStart = nEnd;
    while (nNameStart > 0 && pszPath[nNameStart - 1] != '/')
        --nNameStart;
    std::string dir(pszPath, nNameStart);
    std::string name(pszPath + nNameStart, nEnd - nNameStart);
    std::string absolute;
    if (nNameStart == nEnd) // nothing but slashes: the root itself
    {
        dir = "/";
        name = "/";
        absolute.clear();
    }
    else if (!AbsoluteFolder(dir.c_str(), dir.size(), absolute))
        return FALSE;

    // O_PATH: looking an entry up needs search permission on the folder, not read permission.
    if (!next->Open(open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)))
        return FALSE;
    next->folder = std::make_shared<FolderNode>(nullptr, std::move(absolute));
    if (!next->SetSingle(name.c_str(), name.size(), kFollow, bTrailingSlash))
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindFile(const CFileFind& search)
{
    RaiseDescriptorLimit();
    if (!search.m_pImpl || !search.m_pImpl->HasCurrent())
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    auto next = std::make_unique<Impl>();
    next->dir = from.dir;
    next->folder = from.folder;
    const char* pszName = from.Name();
    if (!next->SetSingle(pszName, strlen(pszName), from.Flags() & kFollow, false))
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindEntries(const char* pszFolder)
{
    RaiseDescriptorLimit();
    if (pszFolder == nullptr)
    {
        errno = EINVAL;
        return FALSE;
    }
    auto next = std::make_unique<Impl>();
    if (!next->Open(open(pszFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
        return FALSE;
    std::string absolute;
    if (!AbsoluteFolder(pszFolder, strlen(pszFolder), absolute))
        return FALSE;
    next->folder = std::make_shared<FolderNode>(nullptr, std::move(absolute));
    if (!next->List())
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindEntries(const CFileFind& search)
{
    RaiseDescriptorLimit();
    if (!search.m_pImpl || !search.m_pImpl->HasCurrent())
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    int nFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!(from.Flags() & kFollow))
        nFlags |= O_NOFOLLOW;
    auto next = std::make_unique<Impl>();
    if (!next->Open(openat(from.Fd(), from.Name(), nFlags)))
        return FALSE;
    next->folder = ChildFolder(from.folder, from.Name());
    if (!next->List())
        return FALSE;
    // Only now: search may be this very object.
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_pImpl)
        return FALSE;
    Impl& s = *m_pImpl;
    if (s.current == Impl::npos)
        s.current = 0;
    else if (s.current + 1 < s.offsets.size())
        ++s.current;
    return s.current + 1 < s.offsets.size();
}

BOOL CFileFind::IsDots() const
{
    return m_pImpl && m_pImpl->HasCurrent() && IsDotsName(m_pImpl->Name());
}

BOOL CFileFind::IsDirectory() const
{
    return m_pImpl && m_pImpl->HasCurrent() && (m_pImpl->Flags() & kDir);
}

const char* CFileFind::GetFilePath() const
{
    if (!m_pImpl || !m_pImpl->HasCurrent())
        return "";
    const Impl& s = *m_pImpl;
    const char* pszName = s.Name();
    if (pszName[0] == '/')
        return pszName;
    size_t nName = strlen(pszName);
    // Filled from the end, walking up the shared folder chain.
    s.path.resize(s.folder->length + 1 + nName);
    char* p = s.path.data() + s.path.size();
    p -= nName;
    memcpy(p, pszName, nName);
    *--p = '/';
    for (const FolderNode* pNode = s.folder.get(); pNode; pNode = pNode->parent.get())
    {
        p -= pNode->name.size();
        memcpy(p, pNode->name.data(), pNode->name.size());
        if (pNode->parent)
            *--p = '/';
    }
    return s.path.c_str();
}

const char* CFileFind::GetFileName() const
{
    if (!m_pImpl || !m_pImpl->HasCurrent())
        return "";
    return m_pImpl->Name();
}

unsigned long long CFileFind::GetLength() const
{
    // A folder has no length of its own to report, as on Windows.
    if (!m_pImpl || !m_pImpl->HasCurrent() || (m_pImpl->Flags() & kDir))
        return 0;
    if (m_pImpl->bLengthKnown)
        return m_pImpl->nLength;
    struct stat st;
    if (fstatat(m_pImpl->Fd(), m_pImpl->Name(), &st, 0) != 0)
        return 0;
    return static_cast<unsigned long long>(st.st_size);
}

FILE* CFileFind::OpenFile() const
{
    if (!m_pImpl || !m_pImpl->HasCurrent())
    {
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK: a FIFO put in a file's place since the listing must not hang the
    // open; the look-up of the length that follows turns it down. Regular files
    // ignore the flag. No check of the kind here: with small files every system
    // call counts.
    int fd = openat(m_pImpl->Fd(), m_pImpl->Name(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    FILE* pFile = fdopen(fd, "rb");
    if (pFile == nullptr)
    {
        int nError = errno;
        close(fd);
        errno = nError;
    }
    return pFile;
}

void CFileFind::Close()
{
    m_pImpl.reset();
}

BOOL IsFolder(const char* pszPath)
{
    struct stat st;
    return pszPath != nullptr && stat(pszPath, &st) == 0 && S_ISDIR(st.st_mode);
}
