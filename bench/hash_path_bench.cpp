// Hashes the given paths through the worker's own walk, with a recording back
// end standing in for the window, and reports the rate and the peak memory.
//
//   hash_path_bench [--output FILE] [--one-file-at-a-time | --one-thread]
//                   [--one-call-at-a-time]
//                   [--long-files-together | --long-files-one-at-a-time] [--check] PATH...
//
// With --check, each PATH is a checksum file whose listed files are checked, as
// the window's command does, in place of a path to hash.
//
// FILE receives the results pane's text, so a script can check the digests.
// By default the worker reads many files at once on a reader thread, in batches
// where the system allows; --one-file-at-a-time is the walk that hashes one file
// at a time, --one-thread reads many files on the worker's thread alone, and
// --one-call-at-a-time reads without batches, as when the system refuses them.
// Long files are read as their storage asks (hashing/read_plan.h) unless one of
// the last two says how.
#include "bench/peak_memory.h"
#include "framework/recording/recording_ops.h"
#include "hashing/check_list.h"
#include "hashing/hash_worker.h"
#include "res/resource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// A check of the checksum file at pszPath, names passed on as they are.
CheckRequest CheckOf(const char* pszPath)
{
    CheckRequest request;
    request.path = pszPath;
    request.pathUtf8 = pszPath;
    if (request.pathUtf8[0] != '/')
        request.pathUtf8 = std::string(getenv("PWD") ? getenv("PWD") : ".") + "/" + pszPath;
    request.utf8ToStored = [](std::string_view utf8) { return std::string(utf8); };
    request.names = UnchangedNameText();
    return request;
}
} // namespace

int main(int argc, char* argv[])
{
    const char* pszOutput = nullptr;
    CHashWorker::Reading reading = CHashWorker::kManyFiles;
    BatchMode batching = BatchMode::kBatched;
    ReadPlanRule planRule = kPlanByStorage;
    bool bCheck = false;
    int nFirst = 1;
    for (; nFirst < argc && strncmp(argv[nFirst], "--", 2) == 0; ++nFirst)
    {
        if (strcmp(argv[nFirst], "--output") == 0 && nFirst + 1 < argc)
            pszOutput = argv[++nFirst];
        else if (strcmp(argv[nFirst], "--one-file-at-a-time") == 0)
            reading = CHashWorker::kOneFileAtATime;
        else if (strcmp(argv[nFirst], "--one-thread") == 0)
            reading = CHashWorker::kManyFilesOneThread;
        else if (strcmp(argv[nFirst], "--one-call-at-a-time") == 0)
            batching = BatchMode::kOneCallAtATime;
        else if (strcmp(argv[nFirst], "--check") == 0)
            bCheck = true;
        else if (strcmp(argv[nFirst], "--long-files-together") == 0)
            planRule = kPlanAlwaysTogether;
        else if (strcmp(argv[nFirst], "--long-files-one-at-a-time") == 0)
            planRule = kPlanAlwaysOneAtATime;
        else
            break;
    }
    if (nFirst >= argc)
    {
        fprintf(stderr,
                "usage: %s [--output FILE] [--one-file-at-a-time | --one-thread] "
                "[--one-call-at-a-time] [--long-files-together | --long-files-one-at-a-time] "
                "[--check] PATH...\n",
                argv[0]);
        return 2;
    }

    auto pOps = std::make_shared<RecordingOps>(false);
    CHashWorker worker(pOps);
    worker.SetReading(reading, batching, planRule);

    // Reading the checksum file is part of a check's time.
    auto start = std::chrono::steady_clock::now();
    for (int i = nFirst; i < argc; ++i)
    {
        if (bCheck)
            worker.CheckFile(CheckOf(argv[i]));
        else
            worker.HashPath(argv[i]);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string text = pOps->Text(IDC_RESULT_EDIT);
    size_t nFiles = 0;
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++nFiles;

    printf("files %zu seconds %.3f files_per_second %.0f message_boxes %zu peak_rss_kib %ld "
           "read_buffers_kib %zu long_files_at_once %zu\n",
           nFiles, seconds, nFiles / seconds, pOps->MessageBoxCount(), PeakRssKib(),
           worker.PeakBufferBytes() / 1024, worker.MostLongFilesAtOnce());

    if (pszOutput)
    {
        FILE* pFile = fopen(pszOutput, "wb");
        if (!pFile || fwrite(text.data(), 1, text.size(), pFile) != text.size() ||
            fclose(pFile) != 0)
        {
            perror(pszOutput);
            return 1;
        }
    }
    return 0;
}
