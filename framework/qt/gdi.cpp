/*
 * Implements fonts, window painting and two system queries with Qt, each GDI object owning the
 * struct behind its handle and deleting it in its destructor.
 */
#include "framework/gdi.h"

#include "framework/controls.h"
#include "framework/qt/handles.h"

#include <QApplication>
#include <QPalette>

CFont::~CFont()
{
    delete Checked(m_hObject);
}

BOOL CFont::CreatePointFont(int nPointSize, const char* pszFaceName)
{
    auto* pFont = new HFONT__{.font = QFont(QString::fromUtf8(pszFaceName))};
    // nPointSize is in tenths of a point: 95 gives 9.5.
    pFont->font.setPointSizeF(nPointSize / 10.0);
    // A second call replaces the font, so the earlier one is freed.
    delete Checked(m_hObject);
    m_hObject = pFont;
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hDC(new HDC__(WidgetOf(pWnd->m_hWnd))) {}

CPaintDC::~CPaintDC()
{
    delete Checked(m_hDC);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon)
{
    const int nSize = GetSystemMetrics(SM_CXICON);
    Checked(m_hDC)->painter.drawPixmap(x, y, IconOf(hIcon).pixmap(nSize, nSize));
    return TRUE;
}

COLORREF GetSysColor(int nIndex)
{
    if (nIndex != COLOR_BTNFACE)
        return 0;
    const QColor color = QApplication::palette().color(QPalette::Button);
    // COLORREF has red in its lowest byte: 0x11, 0x22, 0x33 gives 0x332211.
    return static_cast<COLORREF>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex)
    {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    }
    return 0;
}
