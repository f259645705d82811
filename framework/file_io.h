// Whole files by path, for the lists of digests the user opens and saves.
//
// Paths are in the form the file search takes (framework/file_find.h): on
// Windows the code page's or the back end's marked form, so every real name can
// be named. Any thread; an object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The file's whole content in contents; 0, or the errno of the failure (ENOENT,
// EACCES, EISDIR, ...). A file longer than nMaxBytes is not read: EFBIG, so a
// disk image picked by mistake does not fill the memory.
int AfxReadWholeFile(const char* pszPath, size_t nMaxBytes, std::string& contents);

// The file from its start to its end, handed to fnPiece a piece at a time with
// the file's length as looked up once it was open (0 where it has none, as for
// a pipe); the same results as AfxReadWholeFile, and ECANCELED once fnPiece
// returns false, for a reader that need not hold the whole file.
using FilePiece = std::function<bool(std::string_view piece, unsigned long long nLength)>;
int AfxReadFilePieces(const char* pszPath, size_t nMaxBytes, const FilePiece& fnPiece);

// A file replaced in one step: the content goes to a new file in the same
// folder, which Commit flushes to the disk and renames over the target, so a
// failure anywhere (disk full, no right to write, the file locked) leaves what
// was there untouched and no new file behind. On Linux a file that was there
// keeps its mode, and a link is replaced where it leads. Each call gives 0, or
// the errno of the failure (ENOSPC, EACCES, EISDIR, EBUSY, ENOENT, ...), after
// which the others do nothing and give it again.
class CFileReplacement
{
public:
    CFileReplacement();
    // Without a Commit that worked, the new file goes and the old one stays.
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    int Open(const char* pszPath);
    int Write(std::string_view bytes);
    int Commit();

private:
    struct State; // the back end's: the new file and the names
    std::unique_ptr<State> m_pState;
    int m_nError = 0;
};

// Open, Write and Commit in one.
int AfxReplaceFile(const char* pszPath, std::string_view contents);
