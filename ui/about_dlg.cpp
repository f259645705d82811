/*
 * Loads the icon at construction, gives it to the window once that exists, and routes clicks on it
 * through the message map.
 */
#include "ui/about_dlg.h"

#include "framework/app.h"
#include "framework/shell.h"
#include "res/resource.h"
#include "res/web_links.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_STN_CLICKED(IDC_MAKER_ICON, &CAboutDlg::OnMakerIconClicked)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // TRUE sets the large icon, FALSE the small one.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

void CAboutDlg::OnMakerIconClicked()
{
    AfxShellExecute(nullptr, "open", KELOMD5_MAKER_HOME, nullptr, nullptr, SW_SHOW);
}
