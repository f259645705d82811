// The system's own dialogs for choosing a file to open or a name to save under.
// Window thread only; the dialog is modal over its parent, and the parent's
// window keeps taking the worker's operations while it is open.
#pragma once

#include "framework/controls.h"

#include <string>

class CFileDialog
{
public:
    // pszFileName: the name (or whole path) the dialog starts with. pszFilter:
    // pairs of a description and its patterns, each part ended by '|', and the
    // list by one more ("MD5 (*.md5)|*.md5|All (*.*)|*.*||"); patterns apart by
    // ';'. pszDefExt (no dot) is added to a name typed without one when saving.
    // pParentWnd null: the application's main window.
    CFileDialog(BOOL bOpenFileDialog, const char* pszDefExt = nullptr,
                const char* pszFileName = nullptr, const char* pszFilter = nullptr,
                CWnd* pParentWnd = nullptr);

    // IDOK once a file was chosen; IDCANCEL when the user gave up or the dialog
    // could not open. Opening: an existing file. Saving: a name in a folder that
    // exists, the user having agreed to replace a file of that name.
    INT_PTR DoModal();
    // The file chosen, as a path in the form the file search takes
    // (framework/file_find.h): on Windows the marked form when the code page
    // cannot hold its name.
    std::string GetPathName() const { return m_strPathName; }

private:
    // The parent given, or else the application's main window.
    CWnd* ParentWnd() const;

    const BOOL m_bOpenFileDialog;
    const std::string m_strDefExt;
    const std::string m_strFileName;
    const std::string m_strFilter;
    CWnd* const m_pParentWnd;
    std::string m_strPathName;
};
