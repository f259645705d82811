// The system menu's checks and saving: the clipboard's digests against the
// results shown, a checksum file's files hashed and compared, and the results
// saved as a checksum file.
#include "framework/clipboard.h"
#include "framework/file_dialog.h"
#include "framework/file_io.h"
#include "framework/path_text.h"
#include "hashing/check_list.h"
#include "hashing/checksum_list.h"
#include "hashing/checksum_writer.h"
#include "hashing/error_reason.h"
#include "hashing/result_shown.h"
#include "hashing/shown_check.h"
#include "ui/kelomd5_dlg.h"
#include "ui/title.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
const char kChecksumFilter[] = "MD5 文件 (*.md5)|*.md5|文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||";
const char kDefaultSaveName[] = "results";

const char kNothingToSaveText[] =
    "亲，还没有可以保存的结果哦\r\n把文件拖到工具上就可以看到它的 MD5 了哦~";
const char kSavedText[] = "我成功的保存了所有的结果 [还不快夸我聪明]\r\n";
const char kSaveFailedText[] = "呜呜，没能保存下来：";
const char kSaveKeptText[] = "\r\n原来的文件没有被改动哦";
// Dark red: it reads on the pane's button face, and is not the selection's.
const COLORREF kFailedLineColor = 0x0000C0;

NameText SystemNames()
{
    return {[](std::string_view path) { return AfxPathToUtf8(path); },
            [](std::string_view utf8) { return AfxUtf8ToDisplay(utf8); }};
}

bool IsSeparator(char c)
{
    return c == '/' || (kNativePathStyle.bBackslashSeparates && c == '\\');
}

// Where the saved file lies by default: in the folder that holds every result,
// named after it, so its lines are short relative paths; "results.md5" where
// the results share no folder. UTF-8.
std::string DefaultSavePath(const CResultStore& results)
{
    std::string common;
    bool bFirst = true;
    std::string_view lastFolder;
    results.ForEach(
        [&](size_t, const unsigned char*, std::string_view folder, std::string_view name)
        {
            // Most results share the one before's folder.
            if (!bFirst && !folder.empty() && folder == lastFolder)
                return;
            lastFolder = folder;
            const std::string path = AfxPathToUtf8(std::string(folder) + std::string(name));
            size_t nEnd = path.size();
            while (nEnd > 0 && !IsSeparator(path[nEnd - 1]))
                --nEnd;
            if (bFirst)
            {
                common = path.substr(0, nEnd);
                bFirst = false;
                return;
            }
            size_t nSame = 0;
            while (nSame < common.size() && nSame < nEnd && common[nSame] == path[nSame])
                ++nSame;
            while (nSame > 0 && !IsSeparator(common[nSame - 1]))
                --nSame;
            common.resize(nSame);
        });
    size_t nNameStart = common.size() > 0 ? common.size() - 1 : 0;
    while (nNameStart > 0 && !IsSeparator(common[nNameStart - 1]))
        --nNameStart;
    std::string folderName =
        common.empty() ? std::string() : common.substr(nNameStart, common.size() - 1 - nNameStart);
    // A drive or the root has no name of its own ("C:").
    if (folderName.empty() || folderName.back() == ':')
        folderName = kDefaultSaveName;
    return common + folderName + ".md5";
}
} // namespace

void CKelomd5Dlg::KeepResult(WPARAM wParam, const char* pResult)
{
    // The digest's 16 bytes, which may hold a NUL, then the path to the terminator.
    const std::string data(pResult, 16 + strlen(pResult + 16));
    const unsigned char* pDigest = nullptr;
    std::string_view path;
    if (!UnpackResultShown(data, &pDigest, &path))
        return;
    m_results.Append(pDigest, path);
    // Record k is the pane's line k: a result is the one kind of line it holds.
    if (wParam == kResultFailedCheck)
        m_ctlResult.MarkLine(static_cast<long>(m_results.Size() - 1), kFailedLineColor);
}

void CKelomd5Dlg::OnCheckClipboard()
{
    const NameText names = SystemNames();
    const ShownCheck check =
        CheckAgainstShown(ParseDigestText(AfxGetClipboardText(m_hWnd)), m_results, names);
    MessageBox(ShownCheckText(check, names).c_str(), g_strTitle.c_str(), MB_OK);
}

void CKelomd5Dlg::OnCheckFile()
{
    CFileDialog dialog(TRUE, "md5", nullptr, kChecksumFilter, this);
    if (dialog.DoModal() == IDOK)
        EnqueueCheck(dialog.GetPathName().c_str());
}

void CKelomd5Dlg::EnqueueCheck(const char* pszPath)
{
    // The worker reads the file: a list of a million lines must not stop the window.
    CheckRequest request;
    request.path = pszPath;
    request.pathUtf8 = AfxPathToUtf8(request.path);
    request.utf8ToStored = [](std::string_view utf8) { return AfxPathFromUtf8(utf8); };
    request.names = SystemNames();
    m_pWorker->EnqueueCheck(std::move(request));
}

void CKelomd5Dlg::OnSaveResults()
{
    if (m_results.Size() == 0)
    {
        MessageBox(kNothingToSaveText, g_strTitle.c_str(), MB_OK);
        return;
    }
    CFileDialog dialog(FALSE, "md5", AfxPathFromUtf8(DefaultSavePath(m_results)).c_str(),
                       kChecksumFilter, this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    const NameText names = SystemNames();
    // In pieces: a million lines never sit in memory whole.
    CChecksumWriter writer(m_results, AfxPathToUtf8(path), names);
    CFileReplacement file;
    int nError = file.Open(path.c_str());
    std::string piece;
    while (nError == 0 && writer.Next(piece))
    {
        nError = file.Write(piece);
        piece.clear();
    }
    if (nError == 0)
        nError = file.Commit();
    if (nError != 0)
    {
        MessageBox((kSaveFailedText + ErrorReason(nError) + kSaveKeptText).c_str(),
                   g_strTitle.c_str(), MB_OK);
        return;
    }
    // Every result shown is kept in the file, as Copy of all keeps them.
    m_nCopyState = STATE_COPIED;
    MessageBox((kSavedText + AfxUtf8ToDisplay(AfxPathToUtf8(path))).c_str(), g_strTitle.c_str(),
               MB_OK);
}
