/*
 * Creates fonts from point sizes and brackets window painting, freeing each GDI resource in a
 * destructor. CPaintDC keeps its PAINTSTRUCT from construction to destruction because EndPaint
 * needs the one BeginPaint filled; drawing belongs between the two.
 */
#include "framework/win32/win32.h"

#include "framework/controls.h"
#include "framework/gdi.h"

#include <cstdlib>

CFont::~CFont()
{
    if (m_hObject)
        DeleteObject(m_hObject);
}

BOOL CFont::CreatePointFont(int nPointSize, const char* pszFaceName)
{
    // Tenths of a point to the screen's logical units, as a negative height:
    // the character's height without its internal leading.
    LOGFONTA font = {};
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, pszFaceName, LF_FACESIZE);
    HDC hDC = GetDC(nullptr);
    // 720 is 72 points per inch times ten: at 96 dpi, size 90 gives 12 pixels. Converting the
    // origin too and subtracting it cancels any offset.
    POINT height = {0, MulDiv(GetDeviceCaps(hDC, LOGPIXELSY), nPointSize, 720)};
    POINT origin = {0, 0};
    DPtoLP(hDC, &height, 1);
    DPtoLP(hDC, &origin, 1);
    ReleaseDC(nullptr, hDC);
    font.lfHeight = -std::abs(height.y - origin.y);

    HFONT hFont = CreateFontIndirectA(&font);
    if (!hFont)
        return FALSE;
    // The old font goes only once the new one exists, so a failure keeps it.
    if (m_hObject)
        DeleteObject(m_hObject);
    m_hObject = hFont;
    return TRUE;
}

struct CPaintDC::Painting
{
    HWND hWnd;
    PAINTSTRUCT paint;
};

CPaintDC::CPaintDC(CWnd* pWnd) : m_pPainting(new Painting{pWnd->m_hWnd, {}})
{
    m_hDC = BeginPaint(m_pPainting->hWnd, &m_pPainting->paint);
}

CPaintDC::~CPaintDC()
{
    EndPaint(m_pPainting->hWnd, &m_pPainting->paint);
    delete m_pPainting;
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}
