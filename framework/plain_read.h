// Reading a batch's requests one system call at a time: what a reader does
// when the system offers no batches, and what it does with batches for the
// requests the system left undone. Where a file ends is BatchRead::FinishRead's
// rule; this is the loop around it, written once for every system. Same
// thread and ownership as the reader whose requests these are.
#pragma once

#include "framework/batch_reader.h"

#include <cstddef>

// What each file-reading back end supplies: one system call each, EINTR
// retried where the system has it.
namespace plain_file
{
// Opens a kept entry as CFileFind::OpenFile would: the descriptor and the
// file's length then; or -1 with the errno in *pnError.
int Open(const CFoundFile& found, unsigned long long* pnLength, int* pnError);
// Reads at most nSize bytes from nOffset on, which is where the file's last
// read ended; *pnAsked is what the call asked for (a system may take less in
// one call). The bytes read, or -errno.
long long Read(int hFile, unsigned char* pBuffer, size_t nSize, unsigned long long nOffset,
               size_t* pnAsked);
void Close(int hFile);
} // namespace plain_file

// The request's entry opened (hFile and nLength, or nError); the request is
// done unless a read is still to come.
void OpenPlain(BatchRead& r);
// One read on the request's open file; a file that has ended is closed.
void ReadPlain(BatchRead& r);
// What the request still lacks, its open and then its read; done after.
void FinishPlain(BatchRead& r);
