#include "framework/qt/control_ops.h"

#include "framework/qt/dialog_widget.h"
#include "framework/qt/message_box.h"
#include "framework/qt/text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace
{
// What the user looks at stays put while text arrives, unless they are
// following the end of the text, which then stays in view.
class ScrollKeeper
{
public:
    explicit ScrollKeeper(QPlainTextEdit* pEdit)
        : m_pEdit(pEdit),
          m_bAtEnd(pEdit->verticalScrollBar()->value() == pEdit->verticalScrollBar()->maximum()),
          m_nVertical(pEdit->verticalScrollBar()->value()),
          m_nHorizontal(pEdit->horizontalScrollBar()->value())
    {
    }
    ~ScrollKeeper()
    {
        QScrollBar* pVertical = m_pEdit->verticalScrollBar();
        pVertical->setValue(m_bAtEnd ? pVertical->maximum() : m_nVertical);
        m_pEdit->horizontalScrollBar()->setValue(m_nHorizontal);
    }
    ScrollKeeper(const ScrollKeeper&) = delete;
    ScrollKeeper& operator=(const ScrollKeeper&) = delete;

private:
    QPlainTextEdit* m_pEdit;
    bool m_bAtEnd;
    int m_nVertical;
    int m_nHorizontal;
};

// Character positions as the edit controls take them: -1 as a start removes
// the selection and puts the caret at the end; -1 as an end is the end.
void SelectLine(QLineEdit* pEdit, long nStart, long nEnd)
{
    const long nLength = pEdit->text().size();
    if (nStart < 0)
    {
        pEdit->deselect();
        pEdit->setCursorPosition(static_cast<int>(nLength));
        return;
    }
    long nTo = nEnd < 0 ? nLength : std::min(nEnd, nLength);
    long nFrom = std::min(nStart, nLength);
    pEdit->setSelection(static_cast<int>(nFrom), static_cast<int>(nTo - nFrom));
}

void SelectText(QPlainTextEdit* pEdit, long nStart, long nEnd)
{
    QTextCursor cursor = pEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    const long nLength = cursor.position();
    if (nStart >= 0)
    {
        cursor.setPosition(static_cast<int>(std::min(nStart, nLength)));
        cursor.setPosition(static_cast<int>(nEnd < 0 ? nLength : std::min(nEnd, nLength)),
                           QTextCursor::KeepAnchor);
    }
    // Setting the cursor lays out the lines around it: not for nothing.
    const QTextCursor current = pEdit->textCursor();
    if (cursor.position() == current.position() && cursor.anchor() == current.anchor())
        return;
    ScrollKeeper keeper(pEdit);
    pEdit->setTextCursor(cursor);
}
} // namespace

void ControlOps::SetScrollPos(int nID, int nBar, int nPos, BOOL)
{
    // A single-line field has no scroll bar to set; it scrolls with its caret.
    if (auto* pEdit = qobject_cast<QPlainTextEdit*>(m_pDialog->Control(nID)))
    {
        QScrollBar* pBar =
            nBar == SB_HORZ ? pEdit->horizontalScrollBar() : pEdit->verticalScrollBar();
        pBar->setValue(nPos);
    }
}

void ControlOps::SetSel(int nID, int nStart, int nEnd)
{
    ExSetSel(nID, nStart, nEnd);
}

void ControlOps::ScrollCaret(int nID)
{
    if (auto* pEdit = qobject_cast<QPlainTextEdit*>(m_pDialog->Control(nID)))
        pEdit->ensureCursorVisible();
}

void ControlOps::ReplaceSel(int nID, const char* pszText, BOOL)
{
    const QString text = FromAnsi(pszText);
    QWidget* pControl = m_pDialog->Control(nID);
    if (auto* pLine = qobject_cast<QLineEdit*>(pControl))
    {
        // Built by hand: the field is read-only to the user, not to the program.
        QString content = pLine->text();
        const int nFrom =
            pLine->hasSelectedText() ? pLine->selectionStart() : pLine->cursorPosition();
        const int nLength = pLine->hasSelectedText() ? pLine->selectedText().size() : 0;
        content.replace(nFrom, nLength, text);
        pLine->setText(content);
        pLine->setCursorPosition(nFrom + static_cast<int>(text.size()));
    }
    else if (auto* pEdit = qobject_cast<QPlainTextEdit*>(pControl))
    {
        // Inserted through a copy of the pane's cursor, which the pane's own
        // follows to the end of the new text without laying out the view.
        ScrollKeeper keeper(pEdit);
        QTextCursor cursor = pEdit->textCursor();
        cursor.insertText(text);
    }
}

void ControlOps::ExSetSel(int nID, long nStart, long nEnd)
{
    QWidget* pControl = m_pDialog->Control(nID);
    if (auto* pLine = qobject_cast<QLineEdit*>(pControl))
        SelectLine(pLine, nStart, nEnd);
    else if (auto* pEdit = qobject_cast<QPlainTextEdit*>(pControl))
        SelectText(pEdit, nStart, nEnd);
}

void ControlOps::SetRange(int nID, int nLower, int nUpper)
{
    Progress& progress = m_progress[nID];
    progress.nLower = nLower;
    progress.nUpper = nUpper;
    progress.nPos = std::clamp(progress.nPos, nLower, std::max(nLower, nUpper));
    ShowProgress(nID, progress);
}

void ControlOps::SetPos(int nID, int nPos)
{
    // The bar keeps its position within its range, as the system's does.
    Progress& progress = m_progress[nID];
    progress.nPos = std::clamp(nPos, progress.nLower, std::max(progress.nLower, progress.nUpper));
    ShowProgress(nID, progress);
}

void ControlOps::ShowProgress(int nID, const Progress& progress)
{
    auto* pBar = qobject_cast<QProgressBar*>(m_pDialog->Control(nID));
    if (!pBar)
        return;
    // An empty range is an empty bar, where Qt's would show itself busy.
    pBar->setRange(progress.nLower, std::max(progress.nUpper, progress.nLower + 1));
    pBar->setValue(progress.nPos);
}

int ControlOps::MessageBox(int nID, const char* pszText, const char* pszCaption, UINT nType)
{
    QWidget* pOwner = nID == 0 ? m_pDialog : m_pDialog->Control(nID);
    return ShowMessageBox(pOwner, pszText, pszCaption, nType);
}
