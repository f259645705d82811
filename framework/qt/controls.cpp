/*
 * Carries CRichEditCtrl's calls over to the ResultsView behind its window handle, looked up from
 * m_hWnd when a call needs it, and converts colours between COLORREF and QColor on the way.
 */
#include "framework/controls.h"

#include "framework/qt/handles.h"
#include "framework/qt/results_view.h"

#include <QColor>
#include <QPalette>

namespace
{
// Null when the handle's widget is not a ResultsView. Callers use the result as it is, so the
// control must be attached to a pane first.
ResultsView* Pane(HWND hWnd)
{
    return qobject_cast<ResultsView*>(WidgetOf(hWnd));
}
} // namespace

std::string CRichEditCtrl::GetSelText() const
{
    return Pane(m_hWnd)->SelectedText("\r\n");
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    nStartChar = Pane(m_hWnd)->SelectionStart();
    nEndChar = Pane(m_hWnd)->SelectionEnd();
}

void CRichEditCtrl::Copy()
{
    Pane(m_hWnd)->Copy();
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    ResultsView* pView = Pane(m_hWnd);
    QPalette palette = pView->palette();
    const QColor previous = palette.color(QPalette::Base);
    // COLORREF keeps red in its lowest byte, so 0x0000FF gives QColor(255, 0, 0). With bSysColor
    // set, cr is ignored.
    const QColor color = bSysColor ? QPalette().color(QPalette::Window)
                                   : QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
    palette.setColor(QPalette::Base, color);
    pView->setPalette(palette);
    return static_cast<COLORREF>(previous.red() | (previous.green() << 8) |
                                 (previous.blue() << 16));
}

void CRichEditCtrl::LimitText(long)
{
    // The pane here holds text of any length.
}

void CRichEditCtrl::MarkLine(long nLine, COLORREF cr)
{
    Pane(m_hWnd)->MarkLine(nLine, QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF));
}
