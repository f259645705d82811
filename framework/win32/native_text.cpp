#include "framework/win32/win32.h"

#include "framework/win32/native_text.h"

#include <cstring>
#include <cwchar>

namespace
{
const char kMarker = '|';
const char kHexDigits[] = "0123456789abcdef";

// Without best fit: a character the code page lacks becomes '?', never a
// look-alike ("2" for "²", "μ" for "µ"), which would pass for another real name.
std::string ToAnsi(const wchar_t* pszText, size_t nLength)
{
    if (nLength == 0)
        return {};
    const int nLengthIn = static_cast<int>(nLength);
    DWORD nFlags = WC_NO_BEST_FIT_CHARS;
    int nSize =
        WideCharToMultiByte(CP_ACP, nFlags, pszText, nLengthIn, nullptr, 0, nullptr, nullptr);
    if (nSize == 0 && GetLastError() == ERROR_INVALID_FLAGS)
    {
        // UTF-8 as the system's code page takes no such flag, and holds every character.
        nFlags = 0;
        nSize =
            WideCharToMultiByte(CP_ACP, nFlags, pszText, nLengthIn, nullptr, 0, nullptr, nullptr);
    }
    std::string text(nSize > 0 ? nSize : 0, '\0');
    WideCharToMultiByte(CP_ACP, nFlags, pszText, nLengthIn, text.data(), nSize, nullptr, nullptr);
    return text;
}

std::wstring FromAnsi(const char* pszText, size_t nLength)
{
    if (nLength == 0)
        return {};
    int nSize = MultiByteToWideChar(CP_ACP, 0, pszText, static_cast<int>(nLength), nullptr, 0);
    std::wstring text(nSize > 0 ? nSize : 0, L'\0');
    MultiByteToWideChar(CP_ACP, 0, pszText, static_cast<int>(nLength), text.data(), nSize);
    return text;
}

std::string Narrow(const wchar_t* pszText, size_t nLength)
{
    // Converted back and compared, rather than asking the conversion whether it
    // used the default character: a UTF-8 code page takes no such question.
    std::string ansi = ToAnsi(pszText, nLength);
    if ((ansi.empty() || ansi[0] != kMarker) &&
        FromAnsi(ansi.data(), ansi.size()) == std::wstring(pszText, nLength))
        return ansi;
    std::string marked(1, kMarker);
    marked.reserve(1 + 4 * nLength);
    for (size_t i = 0; i < nLength; ++i)
    {
        const unsigned nUnit = static_cast<unsigned>(pszText[i]);
        for (int nShift = 12; nShift >= 0; nShift -= 4)
            marked += kHexDigits[(nUnit >> nShift) & 0xF];
    }
    return marked;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string PathFromNative(const std::wstring& path)
{
    return Narrow(path.data(), path.size());
}

std::wstring PathToNative(const char* pszPath)
{
    if (pszPath[0] != kMarker)
        return FromAnsi(pszPath, strlen(pszPath));
    std::wstring path;
    const char* pszUnit = pszPath + 1;
    for (; pszUnit[0] != '\0'; pszUnit += 4)
    {
        unsigned nUnit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int nDigit = HexValue(pszUnit[i]); // false at the terminator too
            if (nDigit < 0)
                return {};
            nUnit = nUnit << 4 | static_cast<unsigned>(nDigit);
        }
        path += static_cast<wchar_t>(nUnit);
    }
    return path;
}

std::string TextFromNative(const std::wstring& text)
{
    return ToAnsi(text.data(), text.size());
}

std::wstring LongPath(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        return path;
    if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
        (path[1] == L'\\' || path[1] == L'/'))
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::string CommandLineFromNative(const wchar_t* pszCommandLine)
{
    // The program's name ends at the first blank outside quotes, and the blanks
    // after it go with it, as the C run-time does for WinMain.
    const wchar_t* p = pszCommandLine;
    bool bQuoted = false;
    for (; *p > L' ' || (*p != L'\0' && bQuoted); ++p)
    {
        if (*p == L'"')
            bQuoted = !bQuoted;
    }
    while (*p != L'\0' && *p <= L' ')
        ++p;

    // Each stretch by itself, so that the program finds every quote where it was.
    std::string narrow;
    for (;;)
    {
        const wchar_t* pszQuote = wcschr(p, L'"');
        const size_t nLength = pszQuote ? static_cast<size_t>(pszQuote - p) : wcslen(p);
        narrow += Narrow(p, nLength);
        if (!pszQuote)
            return narrow;
        narrow += '"';
        p = pszQuote + 1;
    }
}
