#include "framework/qt/control_ops.h"

#include "framework/backend.h"
#include "framework/qt/dialog_window.h"
#include "framework/qt/message_box.h"
#include "framework/qt/native_text.h"
#include "framework/qt/results_view.h"
#include "framework/qt/text_field.h"

#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>

namespace
{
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

void Select(QWidget* pControl, long nStart, long nEnd)
{
    if (auto* pLine = qobject_cast<QLineEdit*>(pControl))
        SelectLine(pLine, nStart, nEnd);
    else if (auto* pView = qobject_cast<ResultsView*>(pControl))
        pView->Select(nStart, nEnd);
}

// The pane takes the program's text as it is; a field takes it converted.
void ReplaceSel(QWidget* pControl, const char* pszText)
{
    if (auto* pLine = qobject_cast<TextField*>(pControl))
    {
        const QString text = TextToNative(pszText);
        // Built by hand: the field is read-only to the user, not to the program.
        QString content = pLine->Text();
        const int nFrom =
            pLine->hasSelectedText() ? pLine->selectionStart() : pLine->cursorPosition();
        const int nLength = pLine->hasSelectedText() ? pLine->selectedText().size() : 0;
        content.replace(nFrom, nLength, text);
        pLine->SetText(content);
        pLine->setCursorPosition(nFrom + static_cast<int>(text.size()));
    }
    else if (auto* pView = qobject_cast<ResultsView*>(pControl))
    {
        pView->ReplaceSelection(pszText);
    }
}

void AppendText(QWidget* pControl, const char* pszText)
{
    if (auto* pLine = qobject_cast<TextField*>(pControl))
    {
        const QString text = TextToNative(pszText);
        const int nStart = pLine->selectionStart();
        const int nLength = pLine->selectedText().size();
        const int nCursor = pLine->cursorPosition();
        pLine->SetText(pLine->Text() + text);
        if (nLength > 0)
            pLine->setSelection(nStart == nCursor ? nStart + nLength : nStart,
                                nStart == nCursor ? -nLength : nLength);
        else
            pLine->setCursorPosition(nCursor);
    }
    else if (auto* pView = qobject_cast<ResultsView*>(pControl))
    {
        pView->AppendText(pszText);
    }
}
} // namespace

int ControlOps::Apply(const WindowOp& op)
{
    QWidget* pControl = op.nID == 0 ? m_pDialog : m_pDialog->Control(op.nID);
    switch (op.kind)
    {
    case WindowOp::SetScrollPos:
    case WindowOp::ScrollCaret:
        // The program scrolls the current-file field alone, and a single-line
        // field has no scroll bar: it keeps its caret in view by itself.
        break;
    case WindowOp::SetSel:
    case WindowOp::ExSetSel:
        Select(pControl, op.nFirst, op.nSecond);
        break;
    case WindowOp::ReplaceSel:
        ReplaceSel(pControl, op.text.c_str());
        break;
    case WindowOp::AppendText:
        AppendText(pControl, op.text.c_str());
        break;
    case WindowOp::SetRange:
        SetRange(op.nID, op.nFirst, op.nSecond);
        break;
    case WindowOp::SetPos:
        SetPos(op.nID, op.nFirst);
        break;
    case WindowOp::MessageBox:
        return ShowMessageBox(pControl, op.text.c_str(), AfxMessageBoxCaption(op),
                              static_cast<UINT>(op.nFirst),
                              op.nSecond == WindowOp::kOwnerStaysUsable);
    case WindowOp::Notify:
        return static_cast<int>(m_pDialog->Send(static_cast<UINT>(op.nFirst),
                                                static_cast<WPARAM>(op.nSecond),
                                                reinterpret_cast<LPARAM>(op.text.c_str())));
    }
    return 0;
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
