// The About box: the program's icon, title and credits; a click on the icon
// opens the maker's home page. Opened from the main window's system menu.
#pragma once

#include "framework/dialog.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
    void OnMakerIconClicked();

    DECLARE_MESSAGE_MAP()

private:
    HICON m_hIcon;
};
