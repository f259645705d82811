// What the desktop's shell does for the program: files dropped on a window, and
// opening a document or web address with its handler. Window thread only.
#pragma once

#include "framework/afx.h"

// iFile 0xFFFFFFFF: the number of dropped items. pszFile null: the length of
// item iFile's name without its terminator. Otherwise copies at most cch - 1
// bytes of the name and a terminator, and returns the bytes copied. Names are
// paths in the form the file search takes (framework/file_find.h).
UINT AfxDragQueryFile(HDROP hDrop, UINT iFile, char* pszFile, UINT cch);
// Releases the drop; the handle is not used again.
void AfxDragFinish(HDROP hDrop);

// pszOperation "open" with a web address opens it in the desktop's browser.
// Nothing tells the caller whether that worked.
void AfxShellExecute(HWND hOwner, const char* pszOperation, const char* pszFile,
                     const char* pszParameters, const char* pszDirectory, int nShowCmd);
