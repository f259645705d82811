// Linux back end of CFileFind. Every entry is reached relative to its search's
// folder descriptor, so neither depth nor path length is limited by PATH_MAX.
//
// A walk holds one search per folder level, but not one descriptor per level:
// each thread keeps only its most recently opened levels open. An older level
// has its listing in memory already, so it gives its descriptor back and, only
// when it next needs it, reopens its folder by name from its nearest open
// ancestor, one component at a time. A search started on a path never gives
// its descriptor back, so every level has an open ancestor. A level that a batch
// of opens names is held open until the batch is done (framework/linux/found_file.h).
//
// A listing holds regular files and folders only. FIFOs, sockets and devices are
// left out (opening one could hang the reader); a symbolic link to a file is
// listed as a file under the link's own name; a link to a folder and a broken
// link are left out, so a link loop cannot trap a walk. A listing is read whole
// when the search starts. A thread keeps its most recently opened folders open
// (an eighth of the descriptor limit, kept between 8 and 128), and when the
// process runs out of descriptors older ones are given back first; a search whose
// folder was given back fails with ENOENT if the folder reopened by name is no
// longer the one it listed. So a walk goes to any depth with three descriptors
// free (its start, one level, one file); a call that cannot have the one it needs
// fails with EMFILE.
#include "framework/file_find.h"
#include "framework/linux/found_file.h"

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

struct FolderNode;

// This thread's open levels that may give their descriptor back, oldest first.
struct OpenLevels
{
    FolderNode* pOldest = nullptr;
    FolderNode* pNewest = nullptr;
    size_t nCount = 0;
};

thread_local OpenLevels t_openLevels;

// One component of a search's absolute folder, and the folder's descriptor while
// it is open. Searches down a tree share their ancestors, so each level costs its
// own name rather than its whole path.
struct FolderNode
{
    std::shared_ptr<FolderNode> parent;
    std::string name; // a root node holds an absolute path with no trailing '/'; "" is "/"
    size_t length;    // of the whole path this node stands for
    int fd;           // -1 while given back
    bool bFollow;     // entered through a link given by path, so reopened through it too
    int nHolds = 0;   // batches that name the folder: its descriptor is not given back
    // Taken when the descriptor is given back, so that a folder replaced since it
    // was listed is not reopened in its place.
    dev_t nDev = 0;
    ino_t nIno = 0;
    OpenLevels* pList = nullptr; // set while in a thread's open levels
    FolderNode* pOlder = nullptr;
    FolderNode* pNewer = nullptr;

    FolderNode(std::shared_ptr<FolderNode> parentNode, std::string nodeName, int nFd,
               bool bFollowed = false)
        : parent(std::move(parentNode)), name(std::move(nodeName)),
          length(parent ? parent->length + 1 + name.size() : name.size()), fd(nFd),
          bFollow(bFollowed)
    {
    }
    FolderNode(const FolderNode&) = delete;
    FolderNode& operator=(const FolderNode&) = delete;

    ~FolderNode()
    {
        Untrack();
        if (fd >= 0)
            close(fd);
        // Freed one link at a time: a 10,000-deep chain freed recursively could overflow the stack.
        std::shared_ptr<FolderNode> node = std::move(parent);
        while (node && node.use_count() == 1)
        {
            std::shared_ptr<FolderNode> next = std::move(node->parent);
            node = std::move(next);
        }
    }

    void Untrack()
    {
        if (!pList)
            return;
        (pOlder ? pOlder->pNewer : pList->pOldest) = pNewer;
        (pNewer ? pNewer->pOlder : pList->pNewest) = pOlder;
        --pList->nCount;
        pList = nullptr;
        pOlder = pNewer = nullptr;
    }

    void GiveBack()
    {
        Untrack();
        struct stat st;
        if (fstat(fd, &st) == 0)
        {
            nDev = st.st_dev;
            nIno = st.st_ino;
        }
        close(fd);
        fd = -1;
    }
};

// Below this many open levels no limit is looked up: most walks never get there.
constexpr size_t kFewLevels = 8;
// At most this many, and at most an eighth of the descriptor limit, so that a deep
// walk leaves the rest of the process its descriptors.
constexpr size_t kMostLevels = 128;

bool TooManyOpen(size_t nCount)
{
    if (nCount <= kFewLevels)
        return false;
    if (nCount > kMostLevels)
        return true;
    rlimit lim{};
    return getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
           nCount > lim.rlim_cur / 8;
}

// The oldest open level but pKeep gives its descriptor back; false when there is none.
bool GiveBackOldest(const FolderNode* pKeep)
{
    for (FolderNode* p = t_openLevels.pOldest; p; p = p->pNewer)
    {
        if (p == pKeep || p->nHolds > 0)
            continue;
        p->GiveBack();
        return true;
    }
    return false;
}

// pNode, a level below its search's start, joins the open levels as the newest.
void Track(FolderNode* pNode)
{
    OpenLevels& list = t_openLevels;
    pNode->pList = &list;
    pNode->pOlder = list.pNewest;
    (list.pNewest ? list.pNewest->pNewer : list.pOldest) = pNode;
    list.pNewest = pNode;
    ++list.nCount;
    while (TooManyOpen(list.nCount) && GiveBackOldest(pNode))
    {
    }
}

// openat, which gives back older levels' descriptors (never pKeep's) while the
// process has none left.
int OpenAt(int nDirFd, const char* pszName, int nFlags, const FolderNode* pKeep)
{
    for (;;)
    {
        int fd = openat(nDirFd, pszName, nFlags);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
            return fd;
        int nError = errno;
        if (!GiveBackOldest(pKeep))
        {
            errno = nError;
            return -1;
        }
    }
}

// The descriptor of pNode's folder, reopened if it was given back; -1 with errno
// when it cannot be, ENOENT when the folder is no longer the one listed.
int FolderFd(FolderNode* pNode)
{
    if (pNode->fd >= 0)
        return pNode->fd;
    std::vector<FolderNode*> closed;
    FolderNode* pOpen = pNode;
    for (; pOpen->fd < 0; pOpen = pOpen->parent.get())
        closed.push_back(pOpen);
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
    {
        FolderNode* p = *it;
        // O_PATH: the listing is in memory; the descriptor only looks entries up.
        int nFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | (p->bFollow ? 0 : O_NOFOLLOW);
        int fd = OpenAt(pOpen->fd, p->name.c_str(), nFlags, pOpen);
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_dev != p->nDev || st.st_ino != p->nIno)
        {
            close(fd);
            errno = ENOENT;
            return -1;
        }
        p->fd = fd;
        Track(p);
        pOpen = p;
    }
    return pNode->fd;
}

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
                                        const char* pszName, int fd, bool bFollow)
{
    // Only FindFile("/") makes an entry whose name is absolute: a root of its own.
    if (pszName[0] == '/')
        return std::make_shared<FolderNode>(nullptr, std::string(), fd);
    auto node = std::make_shared<FolderNode>(parent, pszName, fd, bFollow);
    Track(node.get());
    return node;
}

bool IsDotsName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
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

// Opens the entry pszName of pFolder for reading, as OpenFile promises: -1 with
// errno unless it is a regular file.
int OpenEntry(FolderNode* pFolder, const char* pszName, unsigned long long* pnLength)
{
    // O_NONBLOCK: a FIFO put in the file's place since the listing must not hang the
    // open. Then only a regular file is read: a FIFO or /dev/null would pass for an
    // empty file, /dev/zero for an endless one.
    int nDirFd = FolderFd(pFolder);
    if (nDirFd < 0)
        return -1;
    int fd = OpenAt(nDirFd, pszName, kFoundOpenFlags, pFolder);
    if (fd < 0)
    {
        errno = OpenError(errno);
        return -1;
    }
    int nError = CheckOpened(fd, pnLength);
    if (nError != 0)
    {
        close(fd);
        errno = nError;
        return -1;
    }
    return fd;
}

} // namespace

struct CFoundFile::Impl
{
    std::shared_ptr<FolderNode> folder;
    std::string name;
};

CFoundFile::CFoundFile() = default;
CFoundFile::~CFoundFile() = default;
CFoundFile::CFoundFile(CFoundFile&&) noexcept = default;
CFoundFile& CFoundFile::operator=(CFoundFile&&) noexcept = default;

// The error of an open that failed: a socket, or a device with no driver, is
// what FindFile says of it, since a listing leaves it out.
int OpenError(int nError)
{
    return nError == ENXIO ? ENOENT : nError;
}

int CheckOpened(int fd, unsigned long long* pnLength)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR; // what reading it would say
    if (!S_ISREG(st.st_mode))
        return ENOENT; // what FindFile says of it: a listing leaves it out
    if (pnLength)
        *pnLength = static_cast<unsigned long long>(st.st_size);
    return 0;
}

int OpenFound(const CFoundFile& file, unsigned long long* pnLength)
{
    const CFoundFile::Impl* pFile = file.Get();
    if (!pFile)
    {
        errno = EINVAL;
        return -1;
    }
    return OpenEntry(pFile->folder.get(), pFile->name.c_str(), pnLength);
}

int HoldFolder(const CFoundFile& file)
{
    const CFoundFile::Impl* pFile = file.Get();
    if (!pFile)
    {
        errno = EINVAL;
        return -1;
    }
    int fd = FolderFd(pFile->folder.get());
    if (fd >= 0)
        ++pFile->folder->nHolds;
    return fd;
}

void ReleaseFolder(const CFoundFile& file)
{
    --file.Get()->folder->nHolds;
}

const char* FoundName(const CFoundFile& file)
{
    return file.Get()->name.c_str();
}

struct CFileFind::Impl
{
    static constexpr size_t npos = static_cast<size_t>(-1);

    std::shared_ptr<FolderNode> folder;
    std::vector<char> names;       // per entry: flags byte, name, NUL
    std::vector<uint32_t> offsets; // of each entry's flags byte in names
    std::vector<uint64_t> inodes;  // of each entry, as listed
    size_t current = npos;
    mutable std::string path;
    // A one-entry search has its length from the look-up that found the entry.
    bool bLengthKnown = false;
    unsigned long long nLength = 0;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // -1 with errno when the folder cannot be reopened.
    int Fd() const { return FolderFd(folder.get()); }
    bool HasCurrent() const { return current < offsets.size(); }
    unsigned char Flags() const { return static_cast<unsigned char>(names[offsets[current]]); }
    const char* Name() const { return names.data() + offsets[current] + 1; }

    bool Add(const char* pszName, size_t nLen, unsigned char flags, uint64_t nInode)
    {
        if (names.size() + nLen + 2 > UINT32_MAX)
        {
            errno = EOVERFLOW;
            return false;
        }
        offsets.push_back(static_cast<uint32_t>(names.size()));
        inodes.push_back(nInode);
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
            ssize_t nRead = getdents64(folder->fd, buffer, sizeof buffer);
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
                if (!Classify(folder->fd, pEntry->d_name, pEntry->d_type, flags))
                    continue;
                if (!Add(pEntry->d_name, strlen(pEntry->d_name), flags, pEntry->d_ino))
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
        inodes.shrink_to_fit();
        return true;
    }

    // A one-entry search for pszName in the folder, if it is a file or a folder.
    bool SetSingle(const char* pszName, size_t nLen, unsigned char follow, bool bMustBeDir)
    {
        int nDirFd = Fd();
        struct stat st;
        if (nDirFd < 0 || fstatat(nDirFd, pszName, &st, 0) != 0)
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
                   static_cast<unsigned char>(follow | (S_ISDIR(st.st_mode) ? kDir : 0)),
                   st.st_ino);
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
    int fd = OpenAt(AT_FDCWD, dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC,
                    nullptr);
    if (fd < 0)
        return FALSE;
    next->folder = std::make_shared<FolderNode>(nullptr, std::move(absolute), fd);
    if (!next->SetSingle(name.c_str(), name.size(), kFollow, bTrailingSlash))
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindFile(const CFileFind& search)
{
    if (!search.m_pImpl || !search.m_pImpl->HasCurrent())
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    auto next = std::make_unique<Impl>();
    next->folder = from.folder;
    const char* pszName = from.Name();
    if (!next->SetSingle(pszName, strlen(pszName), from.Flags() & kFollow, false))
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindEntries(const char* pszFolder)
{
    if (pszFolder == nullptr)
    {
        errno = EINVAL;
        return FALSE;
    }
    std::string absolute;
    if (!AbsoluteFolder(pszFolder, strlen(pszFolder), absolute))
        return FALSE;
    int fd = OpenAt(AT_FDCWD, pszFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, nullptr);
    if (fd < 0)
        return FALSE;
    auto next = std::make_unique<Impl>();
    next->folder = std::make_shared<FolderNode>(nullptr, std::move(absolute), fd);
    if (!next->List())
        return FALSE;
    m_pImpl = std::move(next);
    return TRUE;
}

BOOL CFileFind::FindEntries(const CFileFind& search)
{
    if (!search.m_pImpl || !search.m_pImpl->HasCurrent())
    {
        errno = EINVAL;
        return FALSE;
    }
    const Impl& from = *search.m_pImpl;
    int nFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!(from.Flags() & kFollow))
        nFlags |= O_NOFOLLOW;
    int nDirFd = from.Fd();
    int fd = nDirFd < 0 ? -1 : OpenAt(nDirFd, from.Name(), nFlags, from.folder.get());
    if (fd < 0)
        return FALSE;
    auto next = std::make_unique<Impl>();
    next->folder = ChildFolder(from.folder, from.Name(), fd, from.Flags() & kFollow);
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

const char* CFileFind::GetRealPath() const
{
    return GetFilePath();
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
    int nDirFd = m_pImpl->Fd();
    struct stat st;
    if (nDirFd < 0 || fstatat(nDirFd, m_pImpl->Name(), &st, 0) != 0)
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
    int fd = OpenEntry(m_pImpl->folder.get(), m_pImpl->Name(), nullptr);
    if (fd < 0)
        return nullptr;
    // Blocking again, so that whoever reads the stream gets data, never EAGAIN.
    FILE* pFile = fcntl(fd, F_SETFL, 0) == 0 ? fdopen(fd, "rb") : nullptr;
    if (pFile == nullptr)
    {
        int nError = errno;
        close(fd);
        errno = nError;
    }
    return pFile;
}

unsigned long long CFileFind::GetDiskOrder() const
{
    // A file system writing a fresh tree numbers its inodes as it places their
    // data, so inode order is the nearest thing to the disk's order at hand.
    return m_pImpl && m_pImpl->HasCurrent() ? m_pImpl->inodes[m_pImpl->current] : 0;
}

CFoundFile CFileFind::GetFoundFile() const
{
    CFoundFile file;
    if (m_pImpl && m_pImpl->HasCurrent())
        file.m_pImpl.reset(new CFoundFile::Impl{m_pImpl->folder, m_pImpl->Name()});
    return file;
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

BOOL GetOpenLength(int hFile, unsigned long long* pnLength)
{
    struct stat st;
    if (fstat(hFile, &st) != 0)
        return FALSE;
    *pnLength = static_cast<unsigned long long>(st.st_size);
    return TRUE;
}

int StreamDescriptor(FILE* pFile)
{
    return fileno(pFile);
}
