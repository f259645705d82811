#include "framework/file_dialog.h"

#include "framework/app.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* pszDefExt, const char* pszFileName,
                         const char* pszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(pszDefExt ? pszDefExt : ""),
      m_strFileName(pszFileName ? pszFileName : ""), m_strFilter(pszFilter ? pszFilter : ""),
      m_pParentWnd(pParentWnd)
{
}

CWnd* CFileDialog::ParentWnd() const
{
    return m_pParentWnd ? m_pParentWnd : AfxGetApp()->m_pMainWnd;
}
