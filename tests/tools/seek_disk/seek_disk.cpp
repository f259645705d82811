// A disk that seeks, for the tests and the benchmarks: a read-only FUSE
// passthrough of a folder that serves every read as one hard disk would, and
// counts what it did.
//
//   seek_disk [--stats FILE] [--trace FILE] [--readahead-kib N] [--direct-io] SOURCE MOUNTPOINT
//             [FUSE OPTION...]
//
// The model, a typical 7,200 rpm disk:
//   - one request at a time, in the order the kernel sent them: FUSE's single
//     thread serves each, metadata too, while later ones wait in the kernel's
//     queue (with several threads, two requests sent together could be served
//     the other way round, and seek back, which no disk's queue does);
//   - 0.1 ms for every request (command overhead and the controller);
//   - a seek for every request that starts more than 256 KiB away from where the
//     previous one ended (the disk's own cache and read-ahead hide nearer
//     jumps): 2 ms for a near jump, growing with the square root of the distance
//     (the arm accelerates, then coasts) to 8 ms for 1 GiB or more, about what
//     such a disk's average seek plus half a turn comes to;
//   - 150 MB/s while the head stays on course.
// Each file lies at a place of its own: the source's files, sorted by inode
// number, one after another (as a file system writes a fresh tree), found when
// mounted; a file first seen later goes after them. Reading two files in turns
// therefore seeks, and reading a folder in inode order does not.
//
// The kernel keeps no data between opens (no keep_cache), so every read after
// an open reaches the model; its read-ahead is what a block device does by
// default, 128 KiB, unless --readahead-kib says otherwise. --direct-io passes
// each read through as the program asked it, with no page cache at all.
//
// On unmount (fusermount3 -u) the stats FILE gets one line:
//   requests N seeks N bytes N busy_seconds S seek_seconds S
// and the trace FILE has had one line for every request as it was served, to
// see which reads made the head jump:
//   inode N offset N bytes N at N seek 0|1 arrived S idle S
// arrived: seconds since the first request came; idle: how long the head had
// been idle when it came (negative: how long it waited for the head), so that
// a reader slow to ask for its next piece shows.
#define FUSE_USE_VERSION 31

#include "tests/tools/seek_disk/disk_layout.h"

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kRequestSeconds = 0.0001;
constexpr double kNearSeekSeconds = 0.002;
constexpr double kLongSeekSeconds = 0.008;
constexpr double kLongSeekBytes = 1024.0 * 1024 * 1024;
constexpr double kBytesPerSecond = 150e6;

struct Disk
{
    std::string source;
    const char* pszStats = nullptr;
    FILE* pTrace = nullptr;
    unsigned nReadaheadKib = 128;
    bool bDirectIo = false;

    std::unordered_map<ino_t, unsigned long long> places; // where each file starts
    unsigned long long nEnd = 0;                          // past the last file placed
    unsigned long long nHead = 0;                         // where the last request ended
    Clock::time_point busyUntil{};
    Clock::time_point firstArrived{};
    unsigned long long nRequests = 0;
    unsigned long long nSeeks = 0;
    unsigned long long nBytes = 0;
    double busySeconds = 0;
    double seekSeconds = 0;

    std::string Path(const char* pszPath) const { return source + pszPath; }

    unsigned long long Place(ino_t ino, unsigned long long nSize)
    {
        auto [it, bNew] = places.emplace(ino, nEnd);
        if (bNew)
            nEnd += seek_disk::SpaceTaken(nSize);
        return it->second;
    }

    // Serves one request of nBytes at nAt on the disk, which came at arrived:
    // waits as the disk would.
    void Serve(Clock::time_point arrived, unsigned long long nAt, size_t nSize, ino_t ino,
               unsigned long long nOffset)
    {
        double seconds = kRequestSeconds + static_cast<double>(nSize) / kBytesPerSecond;
        unsigned long long nDistance = nAt > nHead ? nAt - nHead : nHead - nAt;
        bool bSeek = nRequests > 0 && seek_disk::Seeks(nHead, nAt);
        bool bOnward = nRequests > 0 && !bSeek && nAt >= nHead;
        if (bSeek)
        {
            double share = std::min(1.0, static_cast<double>(nDistance) / kLongSeekBytes);
            double seek =
                kNearSeekSeconds + (kLongSeekSeconds - kNearSeekSeconds) * std::sqrt(share);
            seconds += seek;
            seekSeconds += seek;
            ++nSeeks;
        }
        if (pTrace)
        {
            if (nRequests == 0)
                firstArrived = arrived;
            fprintf(
                pTrace, "inode %llu offset %llu bytes %zu at %llu seek %d arrived %.6f idle %.6f\n",
                static_cast<unsigned long long>(ino), nOffset, nSize, nAt, bSeek ? 1 : 0,
                std::chrono::duration<double>(arrived - firstArrived).count(),
                nRequests == 0 ? 0.0 : std::chrono::duration<double>(arrived - busyUntil).count());
        }
        ++nRequests;
        nBytes += nSize;
        busySeconds += seconds;
        nHead = nAt + nSize;
        // The time is kept on a clock of the disk's own, so that sleeping late
        // once does not make every later request late too; and it runs from the
        // request's arrival, so that our own copying is part of it, not added.
        // A disk left idle reads on into its own cache: a request that goes on
        // from the last one has been under way since that one ended, and costs
        // only its own overhead once it comes.
        auto cost = [](double s)
        { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
        if (bOnward)
            busyUntil = std::max(busyUntil + cost(seconds), arrived + cost(kRequestSeconds));
        else
            busyUntil = std::max(busyUntil, arrived) + cost(seconds);
        std::this_thread::sleep_until(busyUntil);
    }
};

Disk g_disk;

std::vector<std::pair<ino_t, unsigned long long>>* g_pFound = nullptr;

int Found(const char*, const struct stat* pStat, int nType, FTW*)
{
    if (nType == FTW_F && S_ISREG(pStat->st_mode))
        g_pFound->emplace_back(pStat->st_ino, static_cast<unsigned long long>(pStat->st_size));
    return 0;
}

void PlaceSource()
{
    std::vector<std::pair<ino_t, unsigned long long>> found;
    g_pFound = &found;
    nftw(g_disk.source.c_str(), Found, 64, FTW_PHYS | FTW_MOUNT);
    g_pFound = nullptr;
    std::sort(found.begin(), found.end());
    for (const auto& [ino, nSize] : found)
        g_disk.Place(ino, nSize);
}

void* Init(fuse_conn_info* pConn, fuse_config* pConfig)
{
    pConn->max_readahead = g_disk.nReadaheadKib * 1024;
    pConfig->kernel_cache = 0;
    pConfig->auto_cache = 0;
    pConfig->direct_io = g_disk.bDirectIo ? 1 : 0;
    pConfig->use_ino = 1;
    return nullptr;
}

void Destroy(void*)
{
    if (g_disk.pTrace)
        fclose(g_disk.pTrace);
    if (!g_disk.pszStats)
        return;
    FILE* pFile = fopen(g_disk.pszStats, "w");
    if (!pFile)
        return;
    fprintf(pFile, "requests %llu seeks %llu bytes %llu busy_seconds %.3f seek_seconds %.3f\n",
            g_disk.nRequests, g_disk.nSeeks, g_disk.nBytes, g_disk.busySeconds, g_disk.seekSeconds);
    fclose(pFile);
}

int GetAttr(const char* pszPath, struct stat* pStat, fuse_file_info*)
{
    return lstat(g_disk.Path(pszPath).c_str(), pStat) == 0 ? 0 : -errno;
}

int ReadLink(const char* pszPath, char* pBuffer, size_t nSize)
{
    ssize_t n = readlink(g_disk.Path(pszPath).c_str(), pBuffer, nSize - 1);
    if (n < 0)
        return -errno;
    pBuffer[n] = '\0';
    return 0;
}

int ReadDir(const char* pszPath, void* pBuffer, fuse_fill_dir_t fnFill, off_t, fuse_file_info*,
            fuse_readdir_flags)
{
    DIR* pDir = opendir(g_disk.Path(pszPath).c_str());
    if (!pDir)
        return -errno;
    while (dirent* pEntry = readdir(pDir))
    {
        struct stat st
        {
        };
        st.st_ino = pEntry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(pEntry->d_type));
        if (fnFill(pBuffer, pEntry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    closedir(pDir);
    return 0;
}

int Open(const char* pszPath, fuse_file_info* pInfo)
{
    if ((pInfo->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    int fd = open(g_disk.Path(pszPath).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    pInfo->fh = static_cast<uint64_t>(fd);
    pInfo->keep_cache = 0;
    pInfo->direct_io = g_disk.bDirectIo ? 1 : 0;
    return 0;
}

int Read(const char*, char* pBuffer, size_t nSize, off_t nOffset, fuse_file_info* pInfo)
{
    Clock::time_point arrived = Clock::now();
    int fd = static_cast<int>(pInfo->fh);
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0)
        return -errno;
    ssize_t n = pread(fd, pBuffer, nSize, nOffset);
    if (n < 0)
        return -errno;
    unsigned long long nBase = g_disk.Place(st.st_ino, static_cast<unsigned long long>(st.st_size));
    // A read past the end still costs the request.
    g_disk.Serve(arrived, nBase + static_cast<unsigned long long>(nOffset), static_cast<size_t>(n),
                 st.st_ino, static_cast<unsigned long long>(nOffset));
    return static_cast<int>(n);
}

int Release(const char*, fuse_file_info* pInfo)
{
    close(static_cast<int>(pInfo->fh));
    return 0;
}

int StatFs(const char* pszPath, struct statvfs* pStat)
{
    return statvfs(g_disk.Path(pszPath).c_str(), pStat) == 0 ? 0 : -errno;
}

int Usage(const char* pszProgram)
{
    fprintf(stderr,
            "usage: %s [--stats FILE] [--trace FILE] [--readahead-kib N] [--direct-io] SOURCE "
            "MOUNTPOINT [FUSE OPTION...]\n",
            pszProgram);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i)
    {
        if (strcmp(argv[i], "--stats") == 0 && i + 1 < argc)
            g_disk.pszStats = argv[++i];
        else if (strcmp(argv[i], "--trace") == 0 && i + 1 < argc)
        {
            // Opened before FUSE moves to the root, so a relative name lands here.
            g_disk.pTrace = fopen(argv[++i], "w");
            if (!g_disk.pTrace)
            {
                perror(argv[i]);
                return 1;
            }
        }
        else if (strcmp(argv[i], "--readahead-kib") == 0 && i + 1 < argc)
            g_disk.nReadaheadKib = static_cast<unsigned>(atoi(argv[++i]));
        else if (strcmp(argv[i], "--direct-io") == 0)
            g_disk.bDirectIo = true;
        else
            return Usage(argv[0]);
    }
    if (argc - i < 2)
        return Usage(argv[0]);
    char* pszSource = realpath(argv[i], nullptr);
    if (!pszSource)
    {
        perror(argv[i]);
        return 1;
    }
    g_disk.source = pszSource;
    free(pszSource);
    PlaceSource();

    fuse_operations ops{};
    ops.init = Init;
    ops.destroy = Destroy;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = StatFs;

    // The program's name, the mount point, read-only, one request at a time
    // (-s), then whatever FUSE options follow.
    std::vector<char*> args = {argv[0], argv[i + 1], const_cast<char*>("-s"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("ro,default_permissions")};
    for (int j = i + 2; j < argc; ++j)
        args.push_back(argv[j]);
    // A stats file named relative to where we started still lands there once
    // FUSE has moved to the root.
    static std::string stats;
    if (g_disk.pszStats && g_disk.pszStats[0] != '/')
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
        {
            stats = std::string(cwd) + "/" + g_disk.pszStats;
            g_disk.pszStats = stats.c_str();
        }
    }
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
