// Resource and control ids, shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN_DIALOG 102
#define IDS_CHECK_CLIPBOARD 103
#define IDS_CHECK_FILE 104
#define IDS_SAVE_RESULTS 105
#define IDR_MAINFRAME 128
#define IDI_GAME_ICON 130

// System-menu commands: the system keeps the low four bits, and its own start at 0xF000.
#define IDM_ABOUTBOX 0x0010
#define IDM_CHECK_CLIPBOARD 0x0020
#define IDM_CHECK_FILE 0x0030
#define IDM_SAVE_RESULTS 0x0040

#define IDC_RESULT_EDIT 1000
#define IDC_CURRENT_FILE 1001
#define IDC_GAME_ICON 1002
#define IDC_GAME_LABEL 1003
#define IDC_PROGRESS 1004
#define IDC_EXIT 1005
#define IDC_COPY 1006
// The About box's two ids repeat the main dialog's label and progress bar:
// ids name controls within one dialog only.
#define IDC_MAKER_LABEL 1003
#define IDC_MAKER_ICON 1004

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
