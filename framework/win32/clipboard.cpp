/*
 * Fetches the clipboard's text as UTF-8, from the UTF-16 form where there is one or else from the
 * ANSI form by way of UTF-16, and gives an empty string when neither can be had.
 */
#include "framework/win32/win32.h"

#include "framework/clipboard.h"

#include <cwchar>
#include <string>

namespace
{
std::string Utf8(const wchar_t* pszText, size_t nLength)
{
    if (nLength == 0)
        return {};
    // The first call only measures. The length is passed, so no terminator is counted: "é" gives
    // 2, and the string is made exactly that long.
    const int nSize = WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(nLength), nullptr,
                                          0, nullptr, nullptr);
    std::string text(nSize > 0 ? nSize : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(nLength), text.data(), nSize, nullptr,
                        nullptr);
    return text;
}

// The text up to its terminator, never past the block the clipboard holds.
std::string TextOf(UINT nFormat)
{
    // The handle stays the clipboard's: it is unlocked here but not freed, and the text is copied
    // out before the caller closes the clipboard.
    const HANDLE hData = GetClipboardData(nFormat);
    const void* pData = hData ? GlobalLock(hData) : nullptr;
    if (!pData)
        return {};
    const size_t nBytes = GlobalSize(hData);
    std::string text;
    if (nFormat == CF_UNICODETEXT)
    {
        const auto* pszText = static_cast<const wchar_t*>(pData);
        text = Utf8(pszText, wcsnlen(pszText, nBytes / sizeof(wchar_t)));
    }
    else
    {
        const auto* pszText = static_cast<const char*>(pData);
        const int nLength = static_cast<int>(strnlen(pszText, nBytes));
        const int nSize = MultiByteToWideChar(CP_ACP, 0, pszText, nLength, nullptr, 0);
        std::wstring wide(nSize > 0 ? nSize : 0, L'\0');
        MultiByteToWideChar(CP_ACP, 0, pszText, nLength, wide.data(), nSize);
        text = Utf8(wide.data(), wide.size());
    }
    GlobalUnlock(hData);
    return text;
}
} // namespace

std::string AfxGetClipboardText(HWND hOwner)
{
    // Another program may hold the clipboard for a moment.
    bool bOpen = false;
    // Each failed try sleeps 20 ms, so a clipboard that stays held blocks the caller for about 200
    // ms before the text comes back empty.
    for (int nTry = 0; nTry < 10 && !(bOpen = OpenClipboard(hOwner)); ++nTry)
        Sleep(20);
    if (!bOpen)
        return {};
    std::string text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT))
        text = TextOf(CF_UNICODETEXT);
    else if (IsClipboardFormatAvailable(CF_TEXT))
        text = TextOf(CF_TEXT);
    CloseClipboard();
    return text;
}
