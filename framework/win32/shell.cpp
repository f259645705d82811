#include "framework/win32/win32.h"

#include "framework/shell.h"
#include "framework/win32/wide_path.h"

#include <algorithm>
#include <cstring>
#include <string>

UINT AfxDragQueryFile(HDROP hDrop, UINT iFile, char* pszFile, UINT cch)
{
    if (iFile == 0xFFFFFFFF)
        return DragQueryFileW(hDrop, iFile, nullptr, 0);
    // The wide name is the real one: the ANSI one may name nothing, or another file.
    std::wstring path(DragQueryFileW(hDrop, iFile, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(hDrop, iFile, path.data(), static_cast<UINT>(path.size())));
    // In the long-path form, so that the item is taken as it is named: a name may end
    // in a dot or a blank, and under Wine hold a '*' or '?'.
    const std::string narrow = NarrowPath(LongPath(path));
    if (!pszFile)
        return static_cast<UINT>(narrow.size());
    if (cch == 0)
        return 0;
    const size_t nCopied = std::min<size_t>(narrow.size(), cch - 1);
    memcpy(pszFile, narrow.data(), nCopied);
    pszFile[nCopied] = '\0';
    return static_cast<UINT>(nCopied);
}

void AfxDragFinish(HDROP hDrop)
{
    DragFinish(hDrop);
}

void AfxShellExecute(HWND hOwner, const char* pszOperation, const char* pszFile,
                     const char* pszParameters, const char* pszDirectory, int nShowCmd)
{
    ShellExecuteA(hOwner, pszOperation, pszFile, pszParameters, pszDirectory, nShowCmd);
}
