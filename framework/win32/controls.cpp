#include "framework/win32/win32.h"

#include "framework/controls.h"

#include <cstring>
#include <string>

std::string CRichEditCtrl::GetSelText() const
{
    CHARRANGE range = {0, 0};
    SendMessageA(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    if (range.cpMax <= range.cpMin)
        return {};
    // Up to two bytes a character in the ANSI code page, and the terminator.
    std::string text(static_cast<size_t>(range.cpMax - range.cpMin) * 2 + 1, '\0');
    LRESULT nLength = SendMessageA(m_hWnd, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
    // The control may give a line break as CR alone; the text it holds has CR LF.
    std::string withLineBreaks;
    withLineBreaks.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i)
    {
        withLineBreaks += text[i];
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            withLineBreaks += '\n';
    }
    return withLineBreaks;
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
    const std::string text = GetSelText();
    if (text.empty() || !OpenClipboard(m_hWnd))
        return;
    EmptyClipboard();
    if (HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1))
    {
        if (void* pText = GlobalLock(hText))
        {
            memcpy(pText, text.c_str(), text.size() + 1);
            GlobalUnlock(hText);
            // The clipboard owns the memory once it has taken it.
            if (!SetClipboardData(CF_TEXT, hText))
                GlobalFree(hText);
        }
        else
        {
            GlobalFree(hText);
        }
    }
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
