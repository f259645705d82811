// Hashes the given paths through the worker's own walk, with a recording back
// end standing in for the window, and reports the rate and the peak memory.
//
//   hash_path_bench [--output FILE] PATH...
//
// FILE receives the results pane's text, so a script can check the digests.
#include "framework/recording/recording_ops.h"
#include "hashing/hash_worker.h"
#include "res/resource.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char* argv[])
{
    const char* pszOutput = nullptr;
    int nFirst = 1;
    if (argc > 2 && strcmp(argv[1], "--output") == 0)
    {
        pszOutput = argv[2];
        nFirst = 3;
    }
    if (nFirst >= argc)
    {
        fprintf(stderr, "usage: %s [--output FILE] PATH...\n", argv[0]);
        return 2;
    }

    auto pOps = std::make_shared<RecordingOps>(false);
    CHashWorker worker(pOps);

    auto start = std::chrono::steady_clock::now();
    for (int i = nFirst; i < argc; ++i)
        worker.HashPath(argv[i]);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string text = pOps->Text(IDC_RESULT_EDIT);
    size_t nFiles = 0;
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++nFiles;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("files %zu seconds %.3f files_per_second %.0f message_boxes %zu peak_rss_kib %ld\n",
           nFiles, seconds, nFiles / seconds, pOps->MessageBoxCount(), usage.ru_maxrss);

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
