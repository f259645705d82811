#include "framework/win32/control_ops.h"

#include "framework/backend.h"
#include "framework/win32/message_box.h"

namespace
{
void Select(HWND hControl, long nStart, long nEnd)
{
    CHARRANGE range = {nStart, nEnd};
    SendMessageA(hControl, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Whether the view shows the end of the text: a view without a scroll bar does.
// Within one unit, since the rich edit's last position may fall one short of
// the system's (nMax - nPage + 1).
bool ScrolledToEnd(HWND hControl)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(hControl, SB_VERT, &info))
        return true;
    return info.nPos + static_cast<int>(info.nPage) >= info.nMax;
}

// The text goes in at the end, and the user's selection and view are put back
// around it, with drawing held off meanwhile so that neither flickers.
void AppendText(HWND hControl, const char* pszText, BOOL bCanUndo)
{
    CHARRANGE kept = {0, 0};
    SendMessageA(hControl, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    POINT scroll = {0, 0};
    SendMessageA(hControl, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    const bool bFollow = ScrolledToEnd(hControl);

    SendMessageA(hControl, WM_SETREDRAW, FALSE, 0);
    Select(hControl, -1, -1);
    SendMessageA(hControl, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(pszText));
    SendMessageA(hControl, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    if (bFollow)
    {
        SendMessageA(hControl, WM_VSCROLL, SB_BOTTOM, 0);
        POINT bottom = {0, 0};
        SendMessageA(hControl, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&bottom));
        scroll.y = bottom.y;
    }
    SendMessageA(hControl, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageA(hControl, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hControl, nullptr, TRUE);
}
} // namespace

int ControlOps::Apply(const WindowOp& op)
{
    const HWND hControl = op.nID == 0 ? m_hDialog : GetDlgItem(m_hDialog, op.nID);
    switch (op.kind)
    {
    case WindowOp::SetScrollPos:
        ::SetScrollPos(hControl, op.nFirst, op.nSecond, op.bFlag);
        break;
    case WindowOp::SetSel:
        SendMessageA(hControl, EM_SETSEL, op.nFirst, op.nSecond);
        break;
    case WindowOp::ScrollCaret:
        SendMessageA(hControl, EM_SCROLLCARET, 0, 0);
        break;
    case WindowOp::ReplaceSel:
        SendMessageA(hControl, EM_REPLACESEL, op.bFlag, reinterpret_cast<LPARAM>(op.text.c_str()));
        break;
    case WindowOp::ExSetSel:
        Select(hControl, op.nFirst, op.nSecond);
        break;
    case WindowOp::AppendText:
        AppendText(hControl, op.text.c_str(), op.bFlag);
        break;
    case WindowOp::SetRange:
        SendMessageA(hControl, PBM_SETRANGE, 0, MAKELPARAM(op.nFirst, op.nSecond));
        break;
    case WindowOp::SetPos:
        SendMessageA(hControl, PBM_SETPOS, op.nFirst, 0);
        break;
    case WindowOp::MessageBox:
    {
        return ShowMessageBox(m_hDialog, op.text.c_str(), AfxMessageBoxCaption(op),
                              static_cast<UINT>(op.nFirst),
                              op.nSecond == WindowOp::kOwnerStaysUsable);
    }
    case WindowOp::Notify:
        return static_cast<int>(SendMessageA(hControl, static_cast<UINT>(op.nFirst),
                                             static_cast<WPARAM>(op.nSecond),
                                             reinterpret_cast<LPARAM>(op.text.c_str())));
    }
    return 0;
}
