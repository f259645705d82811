#include "framework/controls.h"

#include "framework/qt/dialog_widget.h"
#include "framework/qt/text.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace
{
QPlainTextEdit* Pane(HWND hWnd)
{
    return qobject_cast<QPlainTextEdit*>(DialogWidget::WidgetFromHandle(hWnd));
}
} // namespace

std::string CRichEditCtrl::GetSelText() const
{
    QString text = Pane(m_hWnd)->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return ToAnsi(text);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    QTextCursor cursor = Pane(m_hWnd)->textCursor();
    nStartChar = cursor.selectionStart();
    nEndChar = cursor.selectionEnd();
}

void CRichEditCtrl::Copy()
{
    // As plain text: the pane's own copy builds a formatted document of the
    // selection first, seconds for a million lines.
    QString text = Pane(m_hWnd)->textCursor().selectedText();
    if (text.isEmpty())
        return;
    text.replace(QChar::ParagraphSeparator, u'\n');
    QGuiApplication::clipboard()->setText(text);
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    QPlainTextEdit* pEdit = Pane(m_hWnd);
    QPalette palette = pEdit->palette();
    const QColor previous = palette.color(QPalette::Base);
    const QColor color = bSysColor ? QPalette().color(QPalette::Window)
                                   : QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
    palette.setColor(QPalette::Base, color);
    pEdit->setPalette(palette);
    return static_cast<COLORREF>(previous.red() | (previous.green() << 8) |
                                 (previous.blue() << 16));
}

void CRichEditCtrl::LimitText(long)
{
    // The pane here holds text of any length.
}
