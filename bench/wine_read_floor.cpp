// The least any Windows program pays to read a tree: lists it with the ANSI file
// search and reads every file as the worker does (unbuffered fopen, 64 KiB
// reads), with no digest and no window. Run under Wine it measures Wine's own
// cost per file, the floor under the program's figure.
//
//   wine_read_floor.exe FOLDER   prints "files N seconds S"
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: wine_read_floor FOLDER\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    static char buffer[65536];
    std::vector<std::string> folders = {argv[1]};
    long nFiles = 0;
    while (!folders.empty())
    {
        const std::string folder = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAA entry;
        HANDLE hFind = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
        if (hFind == INVALID_HANDLE_VALUE)
            continue;
        do
        {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                folders.push_back(path);
                continue;
            }
            FILE* pFile = fopen(path.c_str(), "rb");
            if (!pFile)
                continue;
            setvbuf(pFile, nullptr, _IONBF, 0);
            while (fread(buffer, 1, sizeof(buffer), pFile) == sizeof(buffer))
            {
            }
            fclose(pFile);
            ++nFiles;
        } while (FindNextFileA(hFind, &entry));
        FindClose(hFind);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    printf("files %ld seconds %.3f\n", nFiles, elapsed.count());
    return 0;
}
