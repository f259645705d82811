#include "framework/win32/win32.h"

#include "framework/controls.h"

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
    return text;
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
    SendMessageA(m_hWnd, WM_COPY, 0, 0);
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    return static_cast<COLORREF>(SendMessageA(m_hWnd, EM_SETBKGNDCOLOR, bSysColor, cr));
}

void CRichEditCtrl::LimitText(long nChars)
{
    SendMessageA(m_hWnd, EM_EXLIMITTEXT, 0, nChars);
}
