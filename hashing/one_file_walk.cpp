#include "hashing/one_file_walk.h"

#include "digest/md5.h"
#include "framework/file_find.h"
#include "hashing/walk_ahead.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace
{

// Reads the chunk at nOffset; 0 at the end of the file. A read that fails part
// way must not pass for the end of the file, the digest of what was read so far
// not being the file's; nor must an end short of nLength, the length looked up
// once the file was open (0 when it was not), in a file that has shrunk since:
// then 0 with *pnError set.
size_t ReadChunk(FILE* pFile, unsigned char* pBuffer, unsigned long long nOffset,
                 unsigned long long nLength, int* pnError)
{
    size_t nRead = fread(pBuffer, 1, kChunkSize, pFile);
    if (nRead == kChunkSize)
        return nRead;
    int nReadError = ferror(pFile) ? (errno != 0 ? errno : EIO) : 0;
    *pnError = ReadsEndError(StreamDescriptor(pFile), nOffset + nRead, nLength, nReadError);
    return *pnError != 0 ? 0 : nRead;
}

} // namespace

COneFileWalk::COneFileWalk(CFileReport& report, const std::atomic<bool>& bAbandoned)
    : m_report(report), m_bAbandoned(bAbandoned)
{
}

void COneFileWalk::Run(const char* pszPath, const CCheckList* pCheck)
{
    CWalkAhead walk;
    if (pCheck)
        walk.Start(pCheck);
    else
        walk.Start(pszPath);
    while (!m_bAbandoned)
    {
        switch (walk.Next())
        {
        case CWalkAhead::kEnd:
            return;
        case CWalkAhead::kUnlisted:
            // Reported as a file that cannot be opened would be.
            m_report.ShowFile(walk.UnlistedPath());
            m_report.ShowFailure(walk.UnlistedError());
            break;
        case CWalkAhead::kFile:
            // A failed file has been reported; the rest of its folder is still hashed.
            HashFile(walk.Current());
            break;
        }
    }
}

void COneFileWalk::HashFile(const CFileFind& entry)
{
    m_report.ShowFile(entry.GetFilePath());

    Md5Context context;
    Md5Init(&context);

    FILE* pFile = entry.OpenFile();
    if (!pFile)
    {
        m_report.ShowFailure(errno);
        return;
    }
    // Every read asks for a whole chunk, so the stream's own buffer would only
    // cost an allocation and a system call per file.
    setvbuf(pFile, nullptr, _IONBF, 0);
    int nError = HashContent(entry, pFile, &context);
    fclose(pFile);
    if (m_bAbandoned)
        return;
    if (nError != 0)
    {
        m_report.ShowFailure(nError);
        return;
    }

    unsigned char digest[16];
    Md5Final(&context, digest);
    m_report.ShowResult(digest, entry.GetFileName(), entry.GetRealPath());
}

int COneFileWalk::HashContent(const CFileFind& entry, FILE* pFile, Md5Context* pContext)
{
    // The first chunk comes before the length: a file that ends within it is
    // shorter than one progress step, so its range is 0 whatever its length, and
    // the look-up, a system call per file, is saved where files are small. The
    // length serves the progress bar, and tells a file cut shorter while read
    // from one that ends early by nature; reading goes on to the end of the file.
    unsigned char buffer[kChunkSize];
    int nError = 0;
    size_t nRead = ReadChunk(pFile, buffer, 0, 0, &nError);
    unsigned long long nLength = nRead;
    if (nRead == kChunkSize)
    {
        CFileFind lengthSearch;
        if (!lengthSearch.FindFile(entry))
            return errno;
        lengthSearch.FindNextFile();
        nLength = lengthSearch.GetLength();
    }

    m_report.StartProgress(nLength);

    unsigned long long nChunks = 0;
    while (nRead > 0 && !m_bAbandoned)
    {
        ++nChunks;
        Md5Update(pContext, buffer, static_cast<int>(nRead));
        if (nChunks % kChunksPerStep == 0)
            m_report.ShowProgress(nChunks / kChunksPerStep);
        // fread comes back short only at the end of the file or on an error.
        nRead = nRead < kChunkSize
                    ? 0
                    : ReadChunk(pFile, buffer, nChunks * kChunkSize, nLength, &nError);
    }
    m_report.EndProgress();
    return nError;
}
