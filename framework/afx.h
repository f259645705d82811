// Types and constants shared by the program and every back end. The values and
// layouts are the Windows API's own, so the Win32 back end passes them through
// unchanged; the guards let <windows.h> come first.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef _WINDEF_
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
#ifdef _WIN32
typedef unsigned long COLORREF; // 0x00BBGGRR, as the system declares it
#else
typedef std::uint32_t COLORREF; // 0x00BBGGRR
#endif

typedef struct tagRECT
{
    int left;
    int top;
    int right;
    int bottom;
} RECT;

typedef struct tagPOINT
{
    int x;
    int y;
} POINT;

typedef struct tagMINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO;

// Handles are opaque: only the back end knows what stands behind them.
typedef struct HWND__* HWND;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HDROP__* HDROP;
typedef struct HDC__* HDC;
typedef struct HFONT__* HFONT;
typedef struct HMENU__* HMENU;

#define LOWORD(l) ((std::uint16_t)(((std::uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((std::uint16_t)((((std::uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h)                                                                           \
    ((WPARAM)(((std::uint32_t)(std::uint16_t)(l)) | (((std::uint32_t)(std::uint16_t)(h)) << 16)))
#define MAKELPARAM(l, h) ((LPARAM)(std::uint32_t)MAKEWPARAM(l, h))
#endif

// The window, dialog and control styles that dialog templates hold and the Qt
// back end reads. A static's and a button's kind is a value in the low bits, not
// a flag: compare under the type mask.
#ifndef WS_POPUP
#define WS_POPUP 0x80000000
#define WS_CHILD 0x40000000
#define WS_VISIBLE 0x10000000
#define WS_BORDER 0x00800000
#define WS_SYSMENU 0x00080000
#define WS_THICKFRAME 0x00040000
#define WS_TABSTOP 0x00010000
#define WS_MINIMIZEBOX 0x00020000
#define WS_MAXIMIZEBOX 0x00010000
#define WS_EX_ACCEPTFILES 0x00000010
#define DS_SETFONT 0x0040
#define SS_ICON 0x0003
#define SS_TYPEMASK 0x001F
#define SS_NOPREFIX 0x0080
#define SS_NOTIFY 0x0100
#define ES_MULTILINE 0x0004
#define ES_READONLY 0x0800
#define BS_DEFPUSHBUTTON 0x0001
#define BS_TYPEMASK 0x000F
#endif

#ifndef SB_HORZ
#define SB_HORZ 0
#endif

#ifndef MB_OK
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#endif

#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#endif

#ifndef WM_SIZE
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_GETMINMAXINFO 0x0024
#define WM_ICONERASEBKGND 0x0027
#define WM_QUERYDRAGICON 0x0037
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_DROPFILES 0x0233
#endif

#ifndef WM_APP
#define WM_APP 0x8000 // the first of the messages a program defines for itself
#endif

#ifndef SC_CLOSE
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#endif

#ifndef SIZE_RESTORED
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#endif

#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif
#ifndef STN_CLICKED
#define STN_CLICKED 0
#endif

#ifndef MF_STRING
#define MF_STRING 0x00000000
#define MF_SEPARATOR 0x00000800
#endif

#ifndef COLOR_BTNFACE
#define COLOR_BTNFACE 15
#endif

#ifndef SM_CXICON
#define SM_CXICON 11
#define SM_CYICON 12
#endif

#ifndef SW_SHOW
#define SW_SHOW 5
#endif

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
