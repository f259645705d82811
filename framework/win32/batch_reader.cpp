// Windows back end of CBatchReader: one call at a time, through the C run-time's
// descriptors, which give the same errno values as the stream that OpenFile
// opens. Under Wine, a reader thread issuing plain reads measured no slower
// than anything that batches them.
#include "framework/win32/win32.h"

#include "framework/batch_reader.h"
#include "framework/plain_read.h"
#include "framework/win32/found_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

struct CBatchReader::Impl
{
};

int plain_file::Open(const CFoundFile& found, unsigned long long* pnLength, int* pnError)
{
    const wchar_t* pszRoute = FoundRoute(found, pnError);
    if (!pszRoute)
        return -1;
    const int fd = _wopen(pszRoute, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
    {
        *pnError = errno;
        return -1;
    }
    const int nError = CheckLeftOpen(fd, pnLength);
    if (nError != 0)
    {
        *pnError = nError;
        _close(fd);
        return -1;
    }
    return fd;
}

// A walk reads each file from its start to its end, so every read goes on from
// where the last one ended, nOffset, with no seek.
long long plain_file::Read(int hFile, unsigned char* pBuffer, size_t nSize, unsigned long long,
                           size_t* pnAsked)
{
    const unsigned nAsk = nSize > INT_MAX ? INT_MAX : static_cast<unsigned>(nSize);
    *pnAsked = nAsk;
    const int n = _read(hFile, pBuffer, nAsk);
    return n < 0 ? -static_cast<long long>(errno) : n;
}

void plain_file::Close(int hFile)
{
    _close(hFile);
}

// Never left here (no batches): the check Open makes.
int CheckLeftOpen(int hFile, unsigned long long* pnLength)
{
    struct _stat64 st;
    if (_fstat64(hFile, &st) != 0)
        return errno;
    *pnLength = static_cast<unsigned long long>(st.st_size);
    return 0;
}

CBatchReader::CBatchReader(BatchMode) : m_pImpl(std::make_unique<Impl>()) {}

CBatchReader::~CBatchReader() = default;

void CBatchReader::Run(BatchRead* pReads, size_t nReads)
{
    for (size_t i = 0; i < nReads; ++i)
    {
        pReads[i].ClearResults();
        FinishPlain(pReads[i]);
    }
}

void CBatchReader::Close(int hFile)
{
    if (hFile >= 0)
        _close(hFile);
}

BOOL CBatchReader::GiveBackOwnDescriptor()
{
    return FALSE;
}

BOOL CBatchReader::IsBatched() const
{
    return FALSE;
}
