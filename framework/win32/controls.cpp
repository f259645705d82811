#include "framework/win32/win32.h"

#include "framework/controls.h"
#include "framework/win32/native_text.h"

#include <cstring>
#include <string>

namespace
{

// The selection in UTF-16, as the pane holds it. The ANSI forms cannot be sized:
// under Wine EM_GETSELTEXT gives no more bytes than there are characters, and a
// character takes up to three in the UTF-8 code page.
std::wstring SelectedText(HWND hPane)
{
    CHARRANGE range = {0, 0};
    SendMessageA(hPane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    if (range.cpMax <= range.cpMin)
        return {};
    // A position is one UTF-16 unit, and the text comes as stored, with no line
    // break widened: the spare unit tells a text cut short from one that fits.
    std::wstring text(static_cast<size_t>(range.cpMax - range.cpMin) + 2, L'\0');
    for (;;)
    {
        GETTEXTEX request = {};
        request.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        request.flags = GT_SELECTION;
        request.codepage = 1200; // UTF-16
        const LRESULT nLength =
            SendMessageA(hPane, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                         reinterpret_cast<LPARAM>(text.data()));
        const size_t nGot = nLength > 0 ? static_cast<size_t>(nLength) : 0;
        if (nGot + 2 <= text.size())
        {
            text.resize(nGot);
            break;
        }
        text.resize(text.size() * 2);
    }
    // The control may give a line break as CR alone; the text it holds has CR LF.
    std::wstring withLineBreaks;
    withLineBreaks.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i)
    {
        withLineBreaks += text[i];
        if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'))
            withLineBreaks += L'\n';
    }
    return withLineBreaks;
}

// The clipboard owns the memory once it has taken it.
void PutOnClipboard(UINT nFormat, const void* pData, size_t nSize)
{
    HGLOBAL hData = GlobalAlloc(GMEM_MOVEABLE, nSize);
    if (!hData)
        return;
    void* pCopy = GlobalLock(hData);
    if (!pCopy)
    {
        GlobalFree(hData);
        return;
    }
    memcpy(pCopy, pData, nSize);
    GlobalUnlock(hData);
    if (!SetClipboardData(nFormat, hData))
        GlobalFree(hData);
}

} // namespace

std::string CRichEditCtrl::GetSelText() const
{
    return TextFromNative(SelectedText(m_hWnd));
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE range = {0, 0};
    SendMessageA(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    nStartChar = range.cpMin;
    nEndChar = range.cpMax;
}

void CRichEditCtrl::Copy()
{
    // The selection as plain text: the control's own copy also renders it as
    // rich text, which takes Wine a minute for a pane of forty thousand lines.
    // Both forms, so that a program reading UTF-16 gets the names the pane shows
    // whatever the keyboard's language, which would choose the code page of a
    // UTF-16 text made from the ANSI one.
    const std::wstring text = SelectedText(m_hWnd);
    if (text.empty() || !OpenClipboard(m_hWnd))
        return;
    EmptyClipboard();
    const std::string ansi = TextFromNative(text);
    PutOnClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    PutOnClipboard(CF_TEXT, ansi.c_str(), ansi.size() + 1);
    CloseClipboard();
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    return static_cast<COLORREF>(SendMessageA(m_hWnd, EM_SETBKGNDCOLOR, bSysColor, cr));
}

void CRichEditCtrl::LimitText(long nChars)
{
    SendMessageA(m_hWnd, EM_EXLIMITTEXT, 0, nChars);
}

void CRichEditCtrl::MarkLine(long nLine, COLORREF cr)
{
    const LRESULT nStart = SendMessageA(m_hWnd, EM_LINEINDEX, nLine, 0);
    if (nStart < 0)
        return;
    const LRESULT nLength = SendMessageA(m_hWnd, EM_LINELENGTH, nStart, 0);
    // An empty selection's format would be the one new text takes.
    if (nLength <= 0)
        return;
    // The colour goes on the line's characters through a selection of them,
    // the user's selection and view put back around it with drawing held off,
    // as when a line is appended. The line break keeps its colour, so text
    // that arrives after a marked last line does not take it on.
    CHARRANGE kept = {0, 0};
    SendMessageA(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    POINT scroll = {0, 0};
    SendMessageA(m_hWnd, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageA(m_hWnd, WM_SETREDRAW, FALSE, 0);
    CHARRANGE line = {static_cast<LONG>(nStart), static_cast<LONG>(nStart + nLength)};
    SendMessageA(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&line));
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = cr;
    SendMessageA(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    SendMessageA(m_hWnd, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    SendMessageA(m_hWnd, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
