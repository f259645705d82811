#include "framework/win32/win32.h"

#include "framework/path_text.h"
#include "framework/win32/native_text.h"

namespace
{
std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int nSize = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string text(nSize > 0 ? nSize : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), nSize,
                        nullptr, nullptr);
    return text;
}

// nFlags MB_ERR_INVALID_CHARS: false for text that is not in the code page.
bool Wide(UINT nCodePage, DWORD nFlags, std::string_view text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    const int nSize = MultiByteToWideChar(nCodePage, nFlags, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
    if (nSize <= 0)
        return false;
    wide.resize(nSize);
    MultiByteToWideChar(nCodePage, nFlags, text.data(), static_cast<int>(text.size()), wide.data(),
                        nSize);
    return true;
}
} // namespace

std::string AfxPathToUtf8(std::string_view path)
{
    return Utf8(PathToNative(std::string(path).c_str()));
}

std::string AfxPathFromUtf8(std::string_view utf8)
{
    std::wstring wide;
    Wide(CP_UTF8, 0, utf8, wide);
    return PathFromNative(wide);
}

std::string AfxUtf8ToDisplay(std::string_view utf8)
{
    std::wstring wide;
    Wide(CP_UTF8, 0, utf8, wide);
    return TextFromNative(wide);
}

std::string AfxTextToUtf8(std::string text)
{
    std::wstring wide;
    if (Wide(CP_UTF8, MB_ERR_INVALID_CHARS, text, wide))
        return text;
    Wide(CP_ACP, 0, text, wide);
    return Utf8(wide);
}
