// What checking and saving cost at a million results: reading a checksum file
// of 1,000,000 lines, keeping 1,000,000 shown results beside the pane (by the
// store's own count and by the process's peak memory), and writing them out as
// a checksum file.
//
//   checks_bench [RESULTS]   (default 1000000)
#include "bench/peak_memory.h"
#include "hashing/checksum_list.h"
#include "hashing/checksum_writer.h"
#include "hashing/result_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A tree as a drop leaves it: 1,000 files a folder, names of some length.
std::string PathOf(size_t i)
{
    char szPath[128];
    snprintf(szPath, sizeof szPath, "/home/someone/Downloads/photos-2026/%04zu/IMG_%07zu.jpg",
             i / 1000, i);
    return szPath;
}
} // namespace

int main(int argc, char* argv[])
{
    const size_t nResults = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1000000;
    unsigned char digest[16];

    const long nBeforeStore = PeakRssKib();
    CResultStore store;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < nResults; ++i)
    {
        for (int k = 0; k < 16; ++k)
            digest[k] = static_cast<unsigned char>(i * 131 + k * 7);
        store.Append(digest, PathOf(i));
    }
    const double storeSeconds = SecondsSince(start);
    printf("store results %zu seconds %.3f bytes %zu bytes_per_result %.1f peak_rss_growth_kib "
           "%ld\n",
           store.Size(), storeSeconds, store.Bytes(),
           static_cast<double>(store.Bytes()) / static_cast<double>(store.Size()),
           PeakRssKib() - nBeforeStore);

    std::string text;
    for (size_t i = 0; i < nResults; ++i)
    {
        for (int k = 0; k < 16; ++k)
            digest[k] = static_cast<unsigned char>(i * 131 + k * 7);
        AppendChecksumLine(text, digest, PathOf(i).substr(24));
    }
    const long nBeforeParse = PeakRssKib();
    start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    ChecksumList list = ParseChecksumFile(text);
    const double parseSeconds = SecondsSince(start);
    const double parseCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    printf("parse lines %zu bytes %zu seconds %.3f cpu_seconds %.3f entries %zu unreadable %zu "
           "peak_rss_growth_kib "
           "%ld\n",
           nResults, text.size(), parseSeconds, parseCpu, list.entries.size(), list.nUnreadable,
           PeakRssKib() - nBeforeParse);
    list = ChecksumList();
    text = std::string();

    NameText names = UnchangedNameText();
    CChecksumWriter writer(store, "/home/someone/Downloads/all.md5", names);
    std::string piece;
    size_t nBytes = 0;
    start = std::chrono::steady_clock::now();
    while (writer.Next(piece))
    {
        nBytes += piece.size();
        piece.clear();
    }
    printf("save results %zu bytes %zu seconds %.3f\n", store.Size(), nBytes, SecondsSince(start));
    return 0;
}
