#include "framework/win32/win32.h"

#include "framework/shell.h"

UINT AfxDragQueryFile(HDROP hDrop, UINT iFile, char* pszFile, UINT cch)
{
    return DragQueryFileA(hDrop, iFile, pszFile, cch);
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
