// Fonts, menus, painting and the system's colours and measures, as far as the
// program uses them. Window thread only.
#pragma once

#include "framework/afx.h"

class CWnd;

class CFont
{
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // nPointSize in tenths of a point; the face is taken as named, the system
    // substituting its nearest font when there is none of that name.
    BOOL CreatePointFont(int nPointSize, const char* pszFaceName);

    HFONT m_hObject = nullptr;
};

// A window's menu. The window owns it; a pointer stays valid as long as the window.
class CMenu
{
public:
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* pszNewItem = nullptr);

    HMENU m_hMenu = nullptr;
};

// Painting a window, inside its WM_PAINT handler.
class CPaintDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon);

private:
    HDC m_hDC = nullptr;
    struct Painting; // the back end's own record of the paint, if it needs one
    Painting* m_pPainting = nullptr;
};

// On Windows these are the system's own functions, which <windows.h> declares
// where it is included.
#ifndef _WINUSER_
extern "C" COLORREF GetSysColor(int nIndex);
extern "C" int GetSystemMetrics(int nIndex);
#endif
