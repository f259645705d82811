#include "framework/gdi.h"

#include "framework/controls.h"
#include "framework/qt/dialog_widget.h"
#include "framework/qt/resources.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>

CFont::~CFont()
{
    delete reinterpret_cast<QFont*>(m_hObject);
}

BOOL CFont::CreatePointFont(int nPointSize, const char* pszFaceName)
{
    auto* pFont = new QFont(QString::fromUtf8(pszFaceName));
    pFont->setPointSizeF(nPointSize / 10.0);
    delete reinterpret_cast<QFont*>(m_hObject);
    m_hObject = reinterpret_cast<HFONT>(pFont);
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* pszNewItem)
{
    auto* pItems = reinterpret_cast<SystemMenuItems*>(m_hMenu);
    if (!pItems)
        return FALSE;
    pItems->items.push_back({nFlags, nIDNewItem, pszNewItem ? pszNewItem : ""});
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_hDC(reinterpret_cast<HDC>(new QPainter(DialogWidget::WidgetFromHandle(pWnd->m_hWnd))))
{
}

CPaintDC::~CPaintDC()
{
    delete reinterpret_cast<QPainter*>(m_hDC);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon)
{
    const int nSize = GetSystemMetrics(SM_CXICON);
    reinterpret_cast<QPainter*>(m_hDC)->drawPixmap(x, y,
                                                   IconFromHandle(hIcon).pixmap(nSize, nSize));
    return TRUE;
}

COLORREF GetSysColor(int nIndex)
{
    if (nIndex != COLOR_BTNFACE)
        return 0;
    const QColor color = QApplication::palette().color(QPalette::Button);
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
