/*
 * Carries out CWnd's calls on the Qt widget behind m_hWnd, each looking the widget up afresh.
 * Rectangles cross the border as RECTs, whose right and bottom lie just past the last pixel, and
 * texts as narrow strings converted on the way in.
 */
#include "framework/controls.h"

#include "framework/backend.h"
#include "framework/gdi.h"
#include "framework/qt/handles.h"
#include "framework/qt/native_text.h"
#include "framework/qt/results_view.h"
#include "framework/qt/text_field.h"

#include <QLabel>
#include <QPushButton>

namespace
{
RECT ToRect(const QPoint& topLeft, const QSize& size)
{
    // Adds the size instead of using QRect::right(), which is one less: a width of 10 at 5 gives a
    // right of 15, not 14.
    return {topLeft.x(), topLeft.y(), topLeft.x() + size.width(), topLeft.y() + size.height()};
}
} // namespace

void CWnd::GetClientRect(RECT* pRect) const
{
    *pRect = ToRect(QPoint(0, 0), WidgetOf(m_hWnd)->size());
}

void CWnd::GetWindowRect(RECT* pRect) const
{
    QWidget* pWidget = WidgetOf(m_hWnd);
    // A top-level window counts with its frame and title bar. A child's geometry is relative to
    // its parent, so its corner is mapped to the screen.
    if (pWidget->isWindow())
        *pRect = ToRect(pWidget->frameGeometry().topLeft(), pWidget->frameGeometry().size());
    else
        *pRect = ToRect(pWidget->mapToGlobal(QPoint(0, 0)), pWidget->size());
}

void CWnd::ScreenToClient(RECT* pRect) const
{
    QWidget* pWidget = WidgetOf(m_hWnd);
    // Both corners are read before the same RECT is overwritten.
    QPoint topLeft = pWidget->mapFromGlobal(QPoint(pRect->left, pRect->top));
    QPoint bottomRight = pWidget->mapFromGlobal(QPoint(pRect->right, pRect->bottom));
    *pRect = {topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL)
{
    // Qt takes a negative size as none at all.
    WidgetOf(m_hWnd)->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
}

void CWnd::InvalidateRect(const RECT* pRect, BOOL)
{
    QWidget* pWidget = WidgetOf(m_hWnd);
    if (pRect)
        pWidget->update(pRect->left, pRect->top, pRect->right - pRect->left,
                        pRect->bottom - pRect->top);
    else
        pWidget->update();
}

BOOL CWnd::IsIconic() const
{
    return WidgetOf(m_hWnd)->isMinimized();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL)
{
    // One icon serves both sizes: the desktop picks the image it needs.
    WidgetOf(m_hWnd)->setWindowIcon(IconOf(hIcon));
    return hIcon;
}

void CWnd::SetDlgItemText(int nID, const char* pszText)
{
    QWidget* pControl = WidgetOf(backend::FindDialogControl(m_hWnd, nID));
    const QString text = TextToNative(pszText);
    // The field must get its text through its own SetText, which also keeps the unconverted text
    // for copying. The results view takes the raw bytes, as it splits the lines itself. A control
    // of another kind is left unchanged.
    if (auto* pLine = qobject_cast<TextField*>(pControl))
        pLine->SetText(text);
    else if (auto* pView = qobject_cast<ResultsView*>(pControl))
        pView->SetText(pszText ? pszText : "");
    else if (auto* pLabel = qobject_cast<QLabel*>(pControl))
        pLabel->setText(text);
    else if (auto* pButton = qobject_cast<QPushButton*>(pControl))
        pButton->setText(text);
}

void CWnd::SetFont(CFont* pFont, BOOL)
{
    // Without a font object the widget keeps the font it has.
    if (pFont && pFont->m_hObject)
        WidgetOf(m_hWnd)->setFont(Checked(pFont->m_hObject)->font);
}
