#include "framework/win32/win32.h"

#include "framework/file_dialog.h"
#include "framework/win32/native_text.h"

#include <commdlg.h>

#include <algorithm>
#include <string>

namespace
{
std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int nSize =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(nSize > 0 ? nSize : 0, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), nSize);
    return wide;
}

// The common dialog's filter: every '|' a terminator, the list ended by two.
std::wstring Filter(const std::string& filter)
{
    std::wstring wide = Wide(filter);
    for (wchar_t& c : wide)
    {
        if (c == L'|')
            c = L'\0';
    }
    wide.push_back(L'\0');
    wide.push_back(L'\0');
    return wide;
}
} // namespace

INT_PTR CFileDialog::DoModal()
{
    CWnd* pParent = ParentWnd();
    // Room for a long path: the dialog gives up on a name that does not fit.
    std::wstring file(32768, L'\0');
    // The dialog takes a plain path: a dropped folder comes in the long-path form.
    std::wstring start =
        m_strFileName.empty() ? std::wstring() : PathToNative(m_strFileName.c_str());
    if (start.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        start = L"\\\\" + start.substr(8);
    else if (start.compare(0, 4, L"\\\\?\\") == 0)
        start = start.substr(4);
    start.copy(file.data(), std::min(start.size(), file.size() - 1));
    const std::wstring filter = Filter(m_strFilter);
    const std::wstring defExt = Wide(m_strDefExt);

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = pParent ? pParent->m_hWnd : nullptr;
    ofn.lpstrFilter = m_strFilter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                (m_bOpenFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    const BOOL bChosen = m_bOpenFileDialog ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (!bChosen)
        return IDCANCEL;
    // The real name: the ANSI one may name nothing, or another file.
    m_strPathName = PathFromNative(file.c_str());
    return IDOK;
}
