#include "digest/md5.h"
#include "framework/file_find.h"
#include "hashing/hash_worker.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kStatusText[] = "所有任务都已经完成";
const char kErrorFormat[] = "啊嘞，有奇怪的错误码混进来了（Error : 0x%08x）";
// U+3000 in the narrow character set: A1 A1 in GBK, E3 80 80 in UTF-8.
const char kIdeographicSpace[] = "\u3000";

const size_t kChunkSize = 65536;
const int kChunksPerProgressStep = 64; // 4 MiB
const int kProgressShift = 22;         // file length to 4 MiB units

// Reads the next chunk; 0 at the end of the file. A read that fails part way
// must not pass for the end of the file, the digest of what was read so far
// not being the file's: then 0 with *pnError set.
size_t ReadChunk(FILE* pFile, unsigned char* pBuffer, int* pnError)
{
    size_t nRead = fread(pBuffer, 1, kChunkSize, pFile);
    if (!ferror(pFile))
        return nRead;
    *pnError = errno != 0 ? errno : EIO;
    return 0;
}

// The search failed because the path names nothing that a walk lists, or may not
// be entered: as for a path that names nothing, nothing is shown. Anything else
// (no descriptor or memory to be had, a failing disk) would lose the entries
// unseen.
bool NamesNothingReachable(int nError)
{
    return nError == ENOENT || nError == ENOTDIR || nError == EACCES || nError == EPERM ||
           nError == ELOOP || nError == ENAMETOOLONG;
}

// One folder level of a walk.
struct Level
{
    CFileFind search;
    BOOL bMore = TRUE; // entries follow the current one
};
} // namespace

void CHashWorker::HashPath(const char* pszPath)
{
    // The open levels live on the heap, so depth costs the thread no stack; the
    // deepest is walked to its end before its parent's next entry, as recursion
    // would.
    std::vector<std::unique_ptr<Level>> levels;
    // Reported as a file that cannot be opened would be.
    auto reportUnlisted = [this](const char* pszWhere, int nError)
    {
        if (NamesNothingReachable(nError))
            return;
        m_ctlCurrentFile.SetScrollPos(SB_HORZ, 0, TRUE);
        ShowCurrentFile(pszWhere);
        ReportFailure(nError);
    };
    auto pTop = std::make_unique<Level>();
    if (!(IsFolder(pszPath) ? pTop->search.FindEntries(pszPath) : pTop->search.FindFile(pszPath)))
    {
        reportUnlisted(pszPath, errno);
        return;
    }
    levels.push_back(std::move(pTop));

    while (!levels.empty() && !m_bAbandoned)
    {
        Level& level = *levels.back();
        if (!level.bMore)
        {
            levels.pop_back();
            continue;
        }
        level.bMore = level.search.FindNextFile();
        if (level.search.IsDots())
            continue;
        if (level.search.IsDirectory())
        {
            auto pSub = std::make_unique<Level>();
            if (pSub->search.FindEntries(level.search))
                levels.push_back(std::move(pSub));
            else
                reportUnlisted(level.search.GetFilePath(), errno);
            continue;
        }
        // A failed file has been reported; the rest of its folder is still hashed.
        HashFile(level.search);
    }
}

void CHashWorker::HashFile(const CFileFind& entry)
{
    m_ctlCurrentFile.SetScrollPos(SB_HORZ, 0, TRUE);
    ShowCurrentFile(entry.GetFilePath());

    Md5Context context;
    Md5Init(&context);

    FILE* pFile = entry.OpenFile();
    if (!pFile)
    {
        ReportFailure(errno);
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
        ReportFailure(nError);
        return;
    }

    unsigned char digest[16];
    Md5Final(&context, digest);
    AppendResultLine(digest, entry.GetFileName());

    // One step, so that a Copy landing between a read and a write is not overwritten.
    int nState = m_nCopyState.load();
    while (!m_nCopyState.compare_exchange_weak(nState, CopyStateAfterHash(nState)))
    {
    }

    ShowCurrentFile(kStatusText);
}

int CHashWorker::HashContent(const CFileFind& entry, FILE* pFile, Md5Context* pContext)
{
    // The first chunk comes before the length: a file that ends within it is
    // shorter than one progress step, so its range is 0 whatever its length, and
    // the look-up, a system call per file, is saved where files are small. The
    // length serves the progress bar only; reading goes on to the end of the file.
    unsigned char buffer[kChunkSize];
    int nError = 0;
    size_t nRead = ReadChunk(pFile, buffer, &nError);
    unsigned long long nLength = nRead;
    if (nRead == kChunkSize)
    {
        CFileFind lengthSearch;
        if (!lengthSearch.FindFile(entry))
            return errno;
        lengthSearch.FindNextFile();
        nLength = lengthSearch.GetLength();
    }

    m_ctlProgress.SetRange(0, static_cast<int>((nLength >> kProgressShift) & 0xFFFF));
    m_ctlProgress.SetPos(0);

    unsigned long long nChunks = 0;
    while (nRead > 0 && !m_bAbandoned)
    {
        ++nChunks;
        Md5Update(pContext, buffer, static_cast<int>(nRead));
        if (nChunks % kChunksPerProgressStep == 0)
            m_ctlProgress.SetPos(
                static_cast<int>(static_cast<uint32_t>(nChunks / kChunksPerProgressStep)));
        // fread comes back short only at the end of the file or on an error.
        nRead = nRead < kChunkSize ? 0 : ReadChunk(pFile, buffer, &nError);
    }
    m_ctlProgress.SetPos(0);
    return nError;
}

void CHashWorker::AppendResultLine(const unsigned char digest[16], const char* pszName)
{
    static const char kHexDigits[] = "0123456789abcdef";
    char szDigest[33];
    for (int i = 0; i < 16; ++i)
    {
        szDigest[2 * i] = kHexDigits[digest[i] >> 4];
        szDigest[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    szDigest[32] = '\0';

    std::string line = szDigest;
    line += kIdeographicSpace;
    line += pszName;
    line += "\r\n";

    // One insertion, so that no pass of the window shows part of a line.
    m_ctlResult.SetSel(-1, -1);
    m_ctlResult.ReplaceSel(line.c_str(), FALSE);
}

void CHashWorker::ShowCurrentFile(const char* pszText)
{
    m_ctlCurrentFile.SetSel(0, -1);
    m_ctlCurrentFile.ScrollCaret();
    m_ctlCurrentFile.ReplaceSel(pszText, FALSE);
}

void CHashWorker::ReportFailure(int nError)
{
    char szMessage[128];
    snprintf(szMessage, sizeof szMessage, kErrorFormat, static_cast<unsigned>(nError));
    ShowCurrentFile(kStatusText);
    m_wndDialog.MessageBox(szMessage);
}
