// The walk that hashes one file at a time: it shows a file, opens it, reads and
// hashes it chunk by chunk while the progress bar follows, and tells the window
// of it before it goes on to the next.
//
// The tests' reference: the walk that keeps many files in flight must send the
// window exactly what this one sends. And the worker's kOneFileAtATime reading.
//
// Worker thread only.
#pragma once

#include "hashing/file_report.h"

#include <atomic>
#include <cstdio>

class CCheckList;
class CFileFind;
struct Md5Context;

class COneFileWalk
{
public:
    COneFileWalk(CFileReport& report, const std::atomic<bool>& bAbandoned);

    // Hashes the file that pszPath names, or every file in the folder it names
    // and in its sub-folders, or the files pCheck lists; once abandoned, stops at
    // the next chunk or entry.
    void Run(const char* pszPath, const CCheckList* pCheck);

private:
    // A failure is reported to the user; the walk goes on either way.
    void HashFile(const CFileFind& entry);
    // Feeds the whole content to pContext while the progress bar follows; the
    // errno of a failure, or 0.
    int HashContent(const CFileFind& entry, FILE* pFile, Md5Context* pContext);

    CFileReport& m_report;
    const std::atomic<bool>& m_bAbandoned;
};
