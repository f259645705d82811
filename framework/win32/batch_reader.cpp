// Windows back end of CBatchReader: one call at a time, through the C run-time's
// descriptors, which give the same errno values as the stream that OpenFile
// opens. Under Wine, a reader thread issuing plain reads measured no slower
// than anything that batches them.
#include "framework/win32/win32.h"

#include "framework/batch_reader.h"
#include "framework/win32/found_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

struct CBatchReader::Impl
{
};

namespace
{

void Open(BatchRead& r)
{
    const wchar_t* pszRoute = FoundRoute(*r.pOpen, &r.nError);
    if (!pszRoute)
        return;
    r.hFile = _wopen(pszRoute, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (r.hFile < 0)
    {
        r.nError = errno;
        return;
    }
    struct _stat64 st;
    if (_fstat64(r.hFile, &st) != 0)
    {
        r.nError = errno;
        _close(r.hFile);
        r.hFile = -1;
        return;
    }
    r.nLength = static_cast<unsigned long long>(st.st_size);
}

// A walk reads each file from its start to its end, so every read goes on from
// where the last one ended, nOffset, with no seek.
void Read(BatchRead& r)
{
    unsigned nAsk = r.nSize > INT_MAX ? INT_MAX : static_cast<unsigned>(r.nSize);
    int n = _read(r.hFile, r.pBuffer, nAsk);
    r.FinishRead(n < 0 ? -static_cast<long long>(errno) : n, nAsk);
    if (r.bEnd)
    {
        _close(r.hFile);
        r.hFile = -1;
    }
}

} // namespace

CBatchReader::CBatchReader(BatchMode) : m_pImpl(std::make_unique<Impl>()) {}

CBatchReader::~CBatchReader() = default;

void CBatchReader::Run(BatchRead* pReads, size_t nReads)
{
    for (size_t i = 0; i < nReads; ++i)
    {
        BatchRead& r = pReads[i];
        r.ClearResults();
        if (r.pOpen)
            Open(r);
        if (r.hFile >= 0 && r.nSize > 0)
            Read(r);
        r.stage = BatchRead::kDone;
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
