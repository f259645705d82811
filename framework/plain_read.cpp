/*
 * Takes a request through its open and one read, using its stage so that an open already made is
 * not repeated.
 */
#include "framework/plain_read.h"

void OpenPlain(BatchRead& r)
{
    r.hFile = plain_file::Open(*r.pOpen, &r.nLength, &r.nError);
    r.stage = r.hFile >= 0 && r.nSize > 0 ? BatchRead::kOpened : BatchRead::kDone;
}

void ReadPlain(BatchRead& r)
{
    size_t nAsked = 0;
    const long long nResult = plain_file::Read(r.hFile, r.pBuffer, r.nSize, r.nOffset, &nAsked);
    r.FinishRead(nResult, nAsked);
    if (r.bEnd)
    {
        plain_file::Close(r.hFile);
        r.hFile = -1;
    }
}

void FinishPlain(BatchRead& r)
{
    if (r.stage == BatchRead::kNotDone && r.pOpen)
        OpenPlain(r);
    // A failed open ends here, so no read is tried on descriptor -1.
    if (r.stage == BatchRead::kDone)
        return;
    if (r.nSize > 0)
        ReadPlain(r);
    r.stage = BatchRead::kDone;
}
