/*
 * Turns the steps of hashing one file into updates of the dialog's controls. While m_pCheck is
 * set, the same calls also drive the check: ShowFile moves it to its next entry, and ShowFailure
 * or ShowResult then gives it the outcome. ShowFile therefore has to come first for a file, or the
 * outcome would be put down to another entry.
 */
#include "hashing/file_report.h"

#include "hashing/check_run.h"
#include "hashing/result_line.h"
#include "hashing/result_shown.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kStatusText[] = "所有任务都已经完成";
const char kErrorFormat[] = "啊嘞，有奇怪的错误码混进来了（Error : 0x%08x）";
const int kProgressShift = 22; // file length to 4 MiB units
} // namespace

CFileReport::CFileReport(CWnd& dialog, CEdit& currentFile, CProgressCtrl& progress,
                         CRichEditCtrl& result)
    : m_wndDialog(dialog), m_ctlCurrentFile(currentFile), m_ctlProgress(progress),
      m_ctlResult(result)
{
}

void CFileReport::ShowFile(const char* pszPath)
{
    if (m_pCheck)
        m_pCheck->NextFile();
    m_ctlCurrentFile.SetScrollPos(SB_HORZ, 0, TRUE);
    ShowCurrentFile(pszPath);
}

void CFileReport::ShowFailure(int nError)
{
    if (m_pCheck)
    {
        // A list of a thousand missing files must not mean a thousand boxes:
        // the check's closing box names them.
        m_pCheck->Failed(nError);
        ShowCurrentFile(kStatusText);
        return;
    }
    char szMessage[128];
    snprintf(szMessage, sizeof szMessage, kErrorFormat, static_cast<unsigned>(nError));
    ShowCurrentFile(kStatusText);
    m_wndDialog.MessageBox(szMessage);
}

void CFileReport::StartProgress(unsigned long long nLength)
{
    // Whole units only: 10 MiB gives a range of 2, and a file under 4 MiB gives 0.
    m_ctlProgress.SetRange(0, static_cast<int>((nLength >> kProgressShift) & 0xFFFF));
    m_ctlProgress.SetPos(0);
}

void CFileReport::ShowProgress(unsigned long long nStep)
{
    m_ctlProgress.SetPos(static_cast<int>(static_cast<uint32_t>(nStep)));
}

void CFileReport::EndProgress()
{
    m_ctlProgress.SetPos(0);
}

void CFileReport::ShowResult(const unsigned char digest[16], const char* pszName,
                             const char* pszPath)
{
    std::string line;
    // Room for 32 digits, the separator, the name and the line break; sizeof also counts the
    // separator's ending zero, so the line is built without growing.
    line.reserve(32 + sizeof kIdeographicSpace + strlen(pszName) + 2);
    AppendDigestHex(line, digest);
    line += kIdeographicSpace;
    line += pszName;
    line += "\r\n";

    // Without a check the call is skipped and the flag stays false.
    const bool bFailedCheck = m_pCheck && !m_pCheck->Hashed(digest);

    // One insertion, so that no pass of the window shows part of a line.
    m_ctlResult.SetSel(-1, -1);
    m_ctlResult.ReplaceSel(line.c_str(), FALSE);

    m_wndDialog.Notify(WM_RESULT_SHOWN, bFailedCheck ? kResultFailedCheck : 0,
                       PackResultShown(digest, pszPath));

    ShowCurrentFile(kStatusText);
}

void CFileReport::ShowCurrentFile(const char* pszText)
{
    // Selecting the whole text makes ReplaceSel exchange it rather than insert into it; FALSE
    // keeps the change out of the undo buffer.
    m_ctlCurrentFile.SetSel(0, -1);
    m_ctlCurrentFile.ScrollCaret();
    m_ctlCurrentFile.ReplaceSel(pszText, FALSE);
}
