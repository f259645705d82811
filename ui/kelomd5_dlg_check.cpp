// The system menu's checks and saving: the clipboard's digests against the
// results shown, a checksum file's files hashed and compared, and the results
// saved as a checksum file.
#include "framework/clipboard.h"
#include "framework/file_dialog.h"
#include "framework/file_io.h"
#include "framework/path_text.h"
#include "hashing/check_list.h"
#include "hashing/check_tally.h"
#include "hashing/checksum_list.h"
#include "hashing/checksum_writer.h"
#include "hashing/result_shown.h"
#include "hashing/shown_check.h"
#include "ui/kelomd5_dlg.h"
#include "ui/title.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{
const char kChecksumFilter[] = "MD5 文件 (*.md5)|*.md5|文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*||";
const char kDefaultSaveName[] = "results";
// Far more than a million lines of long paths; a disk image picked by mistake
// is refused before it is read.
const size_t kMostChecksumFileBytes = size_t(512) << 20;

const char kNothingToSaveText[] =
    "亲，还没有可以保存的结果哦\r\n把文件拖到工具上就可以看到它的 MD5 了哦~";
const char kSavedText[] = "我成功的保存了所有的结果 [还不快夸我聪明]\r\n";
const char kSaveFailedText[] = "呜呜，没能保存下来：";
const char kSaveKeptText[] = "\r\n原来的文件没有被改动哦";
const char kOpenFailedText[] = "啊嘞，这个文件打不开：";
// Dark red: it reads on the pane's button face, and is not the selection's.
const COLORREF kFailedLineColor = 0x0000C0;

// Why a file could not be read or written, as the user can act on it.
std::string Reason(int nError)
{
    const char* pszReason = nullptr;
    switch (nError)
    {
    case ENOSPC:
        pszReason = "磁盘满了";
        break;
    case EACCES:
    case EPERM:
        pszReason = "没有权限";
        break;
    case EROFS:
        pszReason = "这里是只读的";
        break;
    case EBUSY:
        pszReason = "文件正被别的程序占用";
        break;
    case EISDIR:
        pszReason = "这是一个文件夹";
        break;
    case ENOENT:
        pszReason = "找不到这个文件或文件夹";
        break;
    case ENAMETOOLONG:
        pszReason = "名字太长了";
        break;
    case EFBIG:
        pszReason = "文件太大了";
        break;
    default:
        pszReason = "有奇怪的错误码混进来了";
        break;
    }
    char szCode[64];
    snprintf(szCode, sizeof szCode, "（Error : 0x%08x）", static_cast<unsigned>(nError));
    return std::string(pszReason) + szCode;
}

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
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    std::string text;
    if (const int nError = AfxReadWholeFile(path.c_str(), kMostChecksumFileBytes, text))
    {
        MessageBox((kOpenFailedText + Reason(nError)).c_str(), g_strTitle.c_str(), MB_OK);
        return;
    }
    ChecksumList list = ParseChecksumFile(AfxTextToUtf8(std::move(text)));
    const NameText names = SystemNames();
    if (list.entries.empty())
    {
        // Nothing to hash: the closing box's words for an empty or unreadable list.
        CCheckTally tally;
        tally.SetUnreadableLines(list.nUnreadable, list.unreadableLines);
        MessageBox(tally.Text(names).c_str(), g_strTitle.c_str(), MB_OK);
        return;
    }
    m_pWorker->EnqueueCheck(std::make_shared<CCheckList>(
        std::move(list), AfxPathToUtf8(path),
        [](std::string_view utf8) { return AfxPathFromUtf8(utf8); }, names));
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
        MessageBox((kSaveFailedText + Reason(nError) + kSaveKeptText).c_str(), g_strTitle.c_str(),
                   MB_OK);
        return;
    }
    // Every result shown is kept in the file, as Copy of all keeps them.
    m_nCopyState = STATE_COPIED;
    MessageBox((kSavedText + AfxUtf8ToDisplay(AfxPathToUtf8(path))).c_str(), g_strTitle.c_str(),
               MB_OK);
}
