#include "ui/kelomd5_dlg.h"
#include "ui/title.h"

namespace
{
// With nothing selected, more than this many characters in the pane means at
// least one result line: a digest alone is 32.
const long kLeastResultLength = 20;

const char kCopiedSelectionText[] =
    "我成功的复制了所选择的内容 [还不快夸我聪明]\r\n可以使用Ctrl+V粘贴到别的地方哦";
const char kCopiedAllText[] =
    "我成功的复制了所有的内容 [还不快夸我聪明]\r\n可以使用Ctrl+V粘贴到别的地方哦";
const char kNothingToCopyText[] =
    "亲，是不是还没有计算过 MD5\r\n把文件拖到工具上就可以看到它的 MD5 了哦~\r\n\r\n快去试试看吧~";

const char* ExitText(int nCopyState)
{
    switch (nCopyState)
    {
    case STATE_HASHED:
        return "不复制一下吗？\r\n这样下去就要退出了哦！\r\n\r\n确定要退出了嘛！";
    case STATE_COPIED:
        return "我知道我知道，你已经拷贝了计算结果\r\n\r\n但是这样就确定要退出了嘛不再和我玩一下？";
    case STATE_HASHED_AFTER_COPY:
        return "好像又计算了新的 MD5 "
               "哦？\r\n是不是要复制一下再退出比较好呢？\r\n\r\n确定要退出了嘛！";
    default:
        return "还没有计算过 MD5 就要退出了嘛！\r\n\r\n确定要退出了嘛！";
    }
}
} // namespace

void CKelomd5Dlg::ConfirmExit()
{
    if (MessageBox(ExitText(m_nCopyState), g_strTitle.c_str(), MB_OKCANCEL) == IDCANCEL)
        return;
    // A box that could not be shown (0) closes too: better than a window that cannot.
    CDialog::OnOK();
}

LRESULT CKelomd5Dlg::OnResultShown(WPARAM wParam, LPARAM lParam)
{
    m_nCopyState = CopyStateAfterHash(m_nCopyState);
    KeepResult(wParam, reinterpret_cast<const char*>(lParam));
    return 0;
}

void CKelomd5Dlg::OnExit()
{
    OnSysCommand(SC_CLOSE, 0);
}

void CKelomd5Dlg::OnCopy()
{
    const char* pszCopied = nullptr;
    long nStart = 0;
    long nEnd = 0;
    m_ctlResult.GetSel(nStart, nEnd);
    if (nEnd > nStart)
    {
        pszCopied = kCopiedSelectionText;
    }
    else
    {
        m_ctlResult.SetSel(0, -1);
        m_ctlResult.GetSel(nStart, nEnd);
        if (nEnd > kLeastResultLength)
            pszCopied = kCopiedAllText;
    }
    if (pszCopied)
    {
        // The state first: the copy itself cannot tell whether it worked.
        m_nCopyState = STATE_COPIED;
        m_ctlResult.Copy();
    }
    m_ctlResult.SetSel(-1, -1);
    MessageBox(pszCopied ? pszCopied : kNothingToCopyText, g_strTitle.c_str(), MB_OK);
}
