// The window operations that tell the user of one file, in their fixed order,
// whichever walk hashed the file: its path in the current-file field, then
// either a failure (the status text, then a message box that the worker waits
// on) or the progress bar's range, its positions and its reset, and then the
// result line, the dialog told of it, and the status text.
//
// It reaches the window only through the worker's control wrappers; worker
// thread only.
#pragma once

#include "framework/controls.h"

class CCheckRun;

class CFileReport
{
public:
    CFileReport(CWnd& dialog, CEdit& currentFile, CProgressCtrl& progress, CRichEditCtrl& result);

    // The file's (or the unlisted folder's) path in the current-file field.
    void ShowFile(const char* pszPath);
    // The status text, then the error box; returns once the user has answered.
    void ShowFailure(int nError);
    // The range from the file's length, in 4 MiB steps, and the start.
    void StartProgress(unsigned long long nLength);
    // Step k, sent after 64 × k chunks of 64 KiB have been read.
    void ShowProgress(unsigned long long nStep);
    // Back to the start, after the last chunk.
    void EndProgress();
    // The result line, WM_RESULT_SHOWN to the dialog with the digest and the
    // file's path (hashing/result_shown.h), the status text.
    void ShowResult(const unsigned char digest[16], const char* pszName, const char* pszPath);

    // While a check job runs (pCheck, else nullptr): each file shown is the
    // list's next, a failure is counted in place of its box, and a result is
    // compared with the listed digest.
    void SetCheck(CCheckRun* pCheck) { m_pCheck = pCheck; }

private:
    void ShowCurrentFile(const char* pszText);

    CWnd& m_wndDialog;
    CEdit& m_ctlCurrentFile;
    CProgressCtrl& m_ctlProgress;
    CRichEditCtrl& m_ctlResult;
    CCheckRun* m_pCheck = nullptr;
};

// Told to the dialog after each result line, on the window thread once the line
// is in the pane: the copy state moves then, so it never counts a line the user
// could not yet see or copy.
constexpr UINT WM_RESULT_SHOWN = WM_APP + 1;

// Reading goes by 64 KiB chunks; the progress bar moves every 64 of them.
constexpr unsigned long long kChunkSize = 65536;
constexpr unsigned long long kChunksPerStep = 64;
