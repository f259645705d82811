/*
 * Answers the program's shell calls: names are read from a drop by index until AfxDragFinish frees
 * it, and opening a file goes to the desktop.
 */
#include "framework/shell.h"

#include "framework/backend.h"
#include "framework/qt/handles.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstring>

UINT AfxDragQueryFile(HDROP hDrop, UINT iFile, char* pszFile, UINT cch)
{
    const HDROP__* pDrop = Checked(hDrop);
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(pDrop->paths.size());
    // An index at or past the count gives 0 and leaves pszFile untouched.
    if (iFile >= pDrop->paths.size())
        return 0;
    return AfxCopyDroppedName(pDrop->paths[iFile], pszFile, cch);
}

void AfxDragFinish(HDROP hDrop)
{
    delete Checked(hDrop);
}

void AfxShellExecute(HWND, const char* pszOperation, const char* pszFile, const char*, const char*,
                     int)
{
    if (pszOperation && std::strcmp(pszOperation, "open") == 0 && pszFile)
        QDesktopServices::openUrl(QUrl(QString::fromUtf8(pszFile)));
}
