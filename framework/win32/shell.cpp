#include "framework/win32/win32.h"

#include "framework/backend.h"
#include "framework/shell.h"
#include "framework/win32/native_text.h"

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
    return AfxCopyDroppedName(PathFromNative(LongPath(path)), pszFile, cch);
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
