/*
 * Shows the store's lines in a scrolling pane and lets the user select and copy them. Text changes
 * go through AppendToStore and CutLinesFrom and end in TextAppended, which measures, sets the
 * scroll bars, repaints and emits the signal. The selection is an anchor and a caret, both places
 * in the store, so a change that cuts lines has to set them anew. Painting, hit testing and caret
 * movement build a layout for the line they need and drop it afterwards. The vertical bar counts
 * lines, the horizontal one pixels.
 */
#include "framework/qt/results_view.h"

#include "framework/qt/native_text.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Space between the frame and the text, as a text document leaves it.
const int kMarginX = 4;
const int kMarginY = 2;

// Judges a single UTF-16 unit: combining marks belong to the word, half of a surrogate pair does
// not.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// The start and length are in UTF-16 units of one line. The colour group lets the selection look
// different while the pane lacks the focus.
QTextLayout::FormatRange Highlight(const QPalette& palette, QPalette::ColorGroup group, int nStart,
                                   int nLength)
{
    QTextLayout::FormatRange range;
    range.start = nStart;
    range.length = nLength;
    range.format.setBackground(palette.brush(group, QPalette::Highlight));
    range.format.setForeground(palette.brush(group, QPalette::HighlightedText));
    return range;
}
} // namespace

ResultsView::ResultsView(QWidget* pParent) : QAbstractScrollArea(pParent)
{
    viewport()->setCursor(Qt::IBeamCursor);
    // One step of the vertical bar is one line, as its value is the number of the top line.
    verticalScrollBar()->setSingleStep(1);
    m_dragTimer.setInterval(50);
    connect(&m_dragTimer, &QTimer::timeout, this, [this] { OnDragTimer(); });
    m_tripleClick.setSingleShot(true);
    // The metrics come first: UpdateScrollBars divides by the row height they set.
    UpdateMetrics();
    UpdateScrollBars();
}

ResultsView::~ResultsView() = default;

// ---- changes

void ResultsView::AppendToStore(std::string_view text)
{
    // Only noted here, so that a change made of several appends lays out the widest line once, in
    // TextAppended.
    if (m_store.Append(text))
        m_bMeasureWidest = true;
}

void ResultsView::CutLinesFrom(qsizetype nLine)
{
    m_store.CutFrom(nLine);
    // MeasureWidest never lowers the width, so it must start from zero once the line that set it
    // may be gone.
    m_nContentWidth = 0;
    m_bMeasureWidest = true;
}

void ResultsView::AppendText(std::string_view text)
{
    // Asked before the text is added: the longer range would make a view that stood at the end
    // look as if it did not. The last line counts as changed because new text continues it.
    const bool bFollow = AtEnd();
    const qsizetype nFirstChanged = LineCount() - 1;
    AppendToStore(text);
    TextAppended(bFollow, nFirstChanged);
}

void ResultsView::ReplaceSelection(std::string_view text)
{
    const bool bFollow = AtEnd();
    const TextPos from = std::min(m_anchor, m_caret);
    const TextPos to = std::max(m_anchor, m_caret);
    // A caret at the very end needs no rebuilding, so output typed or written there costs no copy
    // of the lines.
    if (from == to && from == m_store.End())
    {
        AppendToStore(text);
        m_anchor = m_caret = m_store.End();
        TextAppended(bFollow, from.nLine);
        return;
    }
    // Rebuilt from the selection's first line on: the store only grows at the end.
    const auto head = m_store.Between<std::string>({from.nLine, 0}, from, "\n");
    // Head and tail are copies, which must be made before the cut frees their blocks. With lines
    // "abc" and "def", a selection from {0, 1} to {1, 2} and the text "X", the head is "a", the
    // tail "f", and the result "aXf" with the caret at {0, 2}. Marks from the first line on go
    // with the cut.
    const auto tail = m_store.Between<std::string>(to, m_store.End(), "\n");
    CutLinesFrom(from.nLine);
    AppendToStore(head);
    AppendToStore(text);
    // Set between the two appends, so the caret stands after the new text; the tail is added
    // behind it and moves nothing.
    m_anchor = m_caret = m_store.End();
    AppendToStore(tail);
    TextAppended(bFollow, from.nLine);
}

void ResultsView::SetText(std::string_view text)
{
    CutLinesFrom(0);
    AppendToStore(text);
    // The old places may lie beyond the new text, so they are reset before anything draws or
    // measures with them.
    m_anchor = m_caret = TextPos();
    m_nDesiredX = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    TextAppended(false, 0);
}

// The order matters: the horizontal range needs the measured width, and following the end needs
// the new maximum. nFirstChanged is the first line that may look different; when it lies below the
// visible rows the repaint is skipped.
void ResultsView::TextAppended(bool bFollow, qsizetype nFirstChanged)
{
    if (m_bMeasureWidest)
        MeasureWidest();
    UpdateScrollBars();
    QScrollBar* pVertical = verticalScrollBar();
    if (bFollow)
        pVertical->setValue(pVertical->maximum());
    // A change below the screen shows only in the scroll bar.
    if (nFirstChanged <= pVertical->value() + VisibleRows())
        viewport()->update();
    // Last, so that a receiver finds the text, the selection and the scroll bars already in
    // agreement.
    emit TextChanged();
}

void ResultsView::MarkLine(qsizetype nLine, const QColor& color)
{
    if (nLine < 0 || nLine >= LineCount())
        return;
    m_store.Mark(nLine, color);
    // VisibleRows counts whole rows, so the row with that number may still show in part at the
    // bottom; hence the <= in the test.
    const qsizetype nRow = nLine - verticalScrollBar()->value();
    if (nRow >= 0 && nRow <= VisibleRows())
        viewport()->update();
}

QColor ResultsView::LineMark(qsizetype nLine) const
{
    // A line without a mark gives a default QColor, which isValid() tells apart from a real one.
    const QColor* pMark = m_store.MarkOf(nLine);
    return pMark ? *pMark : QColor();
}

// ---- selection

void ResultsView::Select(long nStart, long nEnd)
{
    // A negative start puts the caret at the end with nothing selected, and a negative end reaches
    // to the end of the text, so (0, -1) selects everything. The anchor goes to nStart and the
    // caret to nEnd, even when nEnd is the smaller. PosAt clamps numbers past the end.
    if (nStart < 0)
        SetSelection(m_store.End(), m_store.End());
    else
        SetSelection(m_store.PosAt(nStart), nEnd < 0 ? m_store.End() : m_store.PosAt(nEnd));
}

void ResultsView::SelectAll()
{
    SetSelection(TextPos(), m_store.End());
}

long ResultsView::SelectionStart() const
{
    // Places compare by line, then by column, so the smaller is the start whichever way the
    // selection was made.
    return m_store.Position(std::min(m_anchor, m_caret));
}

long ResultsView::SelectionEnd() const
{
    return m_store.Position(std::max(m_anchor, m_caret));
}

// Leaves early when nothing changed, which spares a repaint for each mouse movement within the
// same character.
void ResultsView::SetSelection(const TextPos& anchor, const TextPos& caret)
{
    if (anchor == m_anchor && caret == m_caret)
        return;
    m_anchor = anchor;
    m_caret = caret;
    viewport()->update();
}

// Without bKeepAnchor both ends meet at pos and the selection is gone; with it the selection
// stretches from the old anchor.
void ResultsView::MoveCaret(const TextPos& pos, bool bKeepAnchor)
{
    SetSelection(bKeepAnchor ? m_anchor : pos, pos);
}

template <typename Bytes> Bytes ResultsView::Selection(std::string_view lineBreak) const
{
    if (!HasSelection())
        return Bytes();
    const TextPos from = std::min(m_anchor, m_caret);
    const TextPos to = std::max(m_anchor, m_caret);
    return m_store.Between<Bytes>(from, to, lineBreak);
}

std::string ResultsView::SelectedText(std::string_view lineBreak) const
{
    return Selection<std::string>(lineBreak);
}

void ResultsView::Copy() const
{
    CopyTo(QClipboard::Clipboard);
}

void ResultsView::CopyTo(QClipboard::Mode mode) const
{
    // With nothing selected the clipboard keeps what it had.
    if (!HasSelection())
        return;
    // As UTF-8 bytes: a million lines would double in UTF-16.
    auto* pData = new QMimeData;
    pData->setData(QStringLiteral("text/plain"), Selection<QByteArray>("\n"));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(pData, mode);
}

QString ResultsView::Text() const
{
    return QString::fromStdString(m_store.Between<std::string>(TextPos(), m_store.End(), "\n"));
}

// ---- the view

void ResultsView::UpdateMetrics()
{
    // Rows are as high as a line with a CJK character needs, since names
    // bring them in fallback fonts, often taller than the pane's own.
    QTextLayout sample(QStringLiteral("0\u3000\u4e2d"), font(), viewport());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    sample.endLayout();
    const QFontMetrics metrics(font());
    // The larger ascent and the larger descent may come from different fonts. With 12 and 3 for
    // the font, 14 and 4 for the sample and a line spacing of 16, the row is 14 + 4 + 1 = 19
    // pixels. The lower limit of 1 keeps the divisions by the row height valid.
    m_nAscent = std::max(metrics.ascent(), static_cast<int>(std::ceil(line.ascent())));
    const int nDescent = std::max(metrics.descent(), static_cast<int>(std::ceil(line.descent())));
    m_nRowHeight = std::max(1, std::max(metrics.lineSpacing(), m_nAscent + nDescent + 1));
    // Widths measured in the former font say nothing about the new one.
    m_nContentWidth = 0;
    m_bMeasureWidest = true;
    horizontalScrollBar()->setSingleStep(std::max(1, metrics.averageCharWidth() * 2));
}

// The store picks the widest line by counting cells, which is an estimate; here that one line is
// laid out for its width in pixels. The maximum keeps a greater width that painting may have found
// on another line.
void ResultsView::MeasureWidest()
{
    m_bMeasureWidest = false;
    const std::unique_ptr<QTextLayout> pLayout = Layout(m_store.WidestLine());
    m_nContentWidth = std::max(m_nContentWidth,
                               static_cast<int>(std::ceil(pLayout->lineAt(0).naturalTextWidth())));
}

int ResultsView::VisibleRows() const
{
    // Counts whole rows only, and at least one, so paging moves even in a very low pane.
    return std::max(1, (viewport()->height() - kMarginY) / m_nRowHeight);
}

bool ResultsView::AtEnd() const
{
    // When all lines fit, value and maximum are both 0, so a short text counts as being at its end
    // and the view follows it as it grows.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ResultsView::UpdateScrollBars()
{
    const int nRows = VisibleRows();
    QScrollBar* pVertical = verticalScrollBar();
    // With 100 lines and 20 rows the top line runs from 0 to 80. The bar takes an int, so the line
    // count is capped before the cast.
    const qsizetype nMax = std::max<qsizetype>(0, LineCount() - nRows);
    pVertical->setRange(0, static_cast<int>(std::min<qsizetype>(nMax, INT_MAX)));
    pVertical->setPageStep(nRows);
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int nWidth = viewport()->width();
    // Both margins scroll with the text: a width of 500 in a viewport of 400 gives a range of 0 to
    // 500 + 8 - 400 = 108.
    pHorizontal->setRange(0, std::max(0, m_nContentWidth + 2 * kMarginX - nWidth));
    pHorizontal->setPageStep(nWidth);
}

// Makes one unwrapped line out of a stored one, so callers may use lineAt(0) and pass store
// columns as cursor positions. The QTextLine refers to the layout and must not outlive the
// returned pointer; paintEvent therefore holds on to it for the whole row.
std::unique_ptr<QTextLayout> ResultsView::Layout(qsizetype nLine) const
{
    QString text = Shown(m_store.LineText(nLine));
    // A forced break inside a line would hide what follows it; same length,
    // so positions do not move.
    text.replace(QChar::LineSeparator, u' ');
    text.replace(QChar::ParagraphSeparator, u' ');
    auto pLayout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    pLayout->setTextOption(option);
    pLayout->beginLayout();
    QTextLine line = pLayout->createLine();
    // Independent of the viewport's width, since a long line is scrolled rather than broken.
    line.setLineWidth(1e7);
    pLayout->endLayout();
    return pLayout;
}

// Where column 0 stands in the viewport; negative once scrolled, as a bar value of 30 gives 4 - 30
// = -26. Painting, CursorRect and HitTest share it, so they agree on where the text is.
int ResultsView::TextLeft() const
{
    return kMarginX - horizontalScrollBar()->value();
}

void ResultsView::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    const QRect area = pEvent->rect();
    const qsizetype nFirst = verticalScrollBar()->value();
    // Only rows touching the area to repaint are laid out. With rows of 19 pixels an area starting
    // at y 40 begins at row (40 - 2) / 19 = 2.
    const int nFromRow = std::max(0, (area.top() - kMarginY) / m_nRowHeight);
    const int nToRow = std::max(0, (area.bottom() - kMarginY) / m_nRowHeight);
    const TextPos from = std::min(m_anchor, m_caret);
    const TextPos to = std::max(m_anchor, m_caret);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const int nLeft = TextLeft();
    const int nBreakWidth = std::max(2, QFontMetrics(font()).horizontalAdvance(u' '));
    int nWidest = m_nContentWidth;
    for (int nRow = nFromRow; nRow <= nToRow; ++nRow)
    {
        const qsizetype nLine = nFirst + nRow;
        if (nLine >= LineCount())
            break;
        const int y = kMarginY + nRow * m_nRowHeight;
        const std::unique_ptr<QTextLayout> pLayout = Layout(nLine);
        const QTextLine line = pLayout->lineAt(0);
        const qreal nTextWidth = line.naturalTextWidth();
        QList<QTextLayout::FormatRange> selections;
        // A marked line's colour goes first, so a selection shows over it.
        if (const QColor* pMark = m_store.MarkOf(nLine))
        {
            QTextLayout::FormatRange range;
            range.start = 0;
            range.length = static_cast<int>(m_store.LineUnits(nLine));
            range.format.setForeground(*pMark);
            selections.append(range);
        }
        if (HasSelection() && nLine >= from.nLine && nLine <= to.nLine)
        {
            const qsizetype nStart = nLine == from.nLine ? from.nColumn : 0;
            const qsizetype nEnd = nLine == to.nLine ? to.nColumn : m_store.LineUnits(nLine);
            if (nEnd > nStart)
                selections.append(Highlight(palette(), group, static_cast<int>(nStart),
                                            static_cast<int>(nEnd - nStart)));
            // A selected line break shows as a highlighted cell after the text.
            if (nLine < to.nLine)
                painter.fillRect(QRectF(nLeft + nTextWidth, y, nBreakWidth, m_nRowHeight),
                                 palette().brush(group, QPalette::Highlight));
        }
        // Puts the baseline at the same height in each row whatever fonts the line uses: with a
        // common ascent of 14, a line whose own is 12 is drawn 2 pixels lower.
        pLayout->draw(&painter, QPointF(nLeft, y + m_nAscent - line.ascent()), selections);
        // Drawn after the text so that it stays visible over a selection, and only with the focus.
        if (nLine == m_caret.nLine && hasFocus())
            painter.fillRect(QRectF(nLeft + line.cursorToX(static_cast<int>(m_caret.nColumn)), y, 1,
                                    m_nRowHeight),
                             palette().brush(group, QPalette::Text));
        nWidest = std::max(nWidest, static_cast<int>(std::ceil(nTextWidth)));
    }
    if (nWidest > m_nContentWidth)
    {
        // A line wider than the widest measured so far: the bar learns of it
        // once painting is over.
        m_nContentWidth = nWidest;
        // Naming this as the context drops the queued call if the view is destroyed before it
        // runs.
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
    }
}

void ResultsView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    // Asked before the range changes: a lower pane raises the maximum, and a view that showed the
    // last line would otherwise leave it.
    const bool bAtEnd = AtEnd();
    UpdateScrollBars();
    if (bAtEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ResultsView::changeEvent(QEvent* pEvent)
{
    QAbstractScrollArea::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange)
    {
        // UpdateMetrics sets the width to zero, so the widest line is measured before the bars
        // take their range from it.
        UpdateMetrics();
        MeasureWidest();
        UpdateScrollBars();
        viewport()->update();
    }
}

void ResultsView::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    // The caret and the selection's colours depend on the focus, here and in focusOutEvent.
    viewport()->update();
}

void ResultsView::focusOutEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusOutEvent(pEvent);
    viewport()->update();
}

void ResultsView::scrollContentsBy(int, int)
{
    // Painting reads both bars' values itself, so the distances scrolled are not needed.
    viewport()->update();
}

void ResultsView::ScrollToCaret()
{
    QScrollBar* pVertical = verticalScrollBar();
    const int nRows = VisibleRows();
    if (m_caret.nLine < pVertical->value())
        pVertical->setValue(static_cast<int>(m_caret.nLine));
    else if (m_caret.nLine >= pVertical->value() + nRows)
        pVertical->setValue(static_cast<int>(m_caret.nLine - nRows + 1));
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int x = static_cast<int>(
        Layout(m_caret.nLine)->lineAt(0).cursorToX(static_cast<int>(m_caret.nColumn)));
    // x is measured from the start of the text, as the bar's value is, so they compare directly
    // once both margins are taken off the width.
    const int nWidth = viewport()->width() - 2 * kMarginX;
    if (x < pHorizontal->value())
        pHorizontal->setValue(x);
    else if (x > pHorizontal->value() + nWidth)
        pHorizontal->setValue(x - nWidth);
}

QRect ResultsView::CursorRect(long nPosition) const
{
    // The result is in viewport coordinates and lies outside the viewport when that line or column
    // is scrolled away.
    const TextPos pos = m_store.PosAt(nPosition);
    const qreal x = Layout(pos.nLine)->lineAt(0).cursorToX(static_cast<int>(pos.nColumn));
    const qsizetype nRow = pos.nLine - verticalScrollBar()->value();
    return QRect(TextLeft() + static_cast<int>(std::lround(x)),
                 kMarginY + static_cast<int>(nRow) * m_nRowHeight, 1, m_nRowHeight);
}

ResultsView::TextPos ResultsView::HitTest(const QPoint& point) const
{
    // Rounded down, not towards zero: at y -10 with rows of 19 pixels, -12 / 19 gives row -1, the
    // line above the top one, which a drag upwards needs. Clamping makes points beyond the text
    // hit the first or last line.
    const qsizetype nRow = static_cast<qsizetype>(
        std::floor(static_cast<double>(point.y() - kMarginY) / m_nRowHeight));
    const qsizetype nLine =
        std::clamp<qsizetype>(verticalScrollBar()->value() + nRow, 0, LineCount() - 1);
    const int nColumn = Layout(nLine)->lineAt(0).xToCursor(point.x() - TextLeft());
    return {nLine, nColumn};
}

// Together with WordEnd this gives the word around a place: in "foo bar", column 5 leads to 4 and
// 7. With no word character on either side both return pos itself, which the double click tests
// for.
ResultsView::TextPos ResultsView::WordStart(const TextPos& pos) const
{
    const QString text = m_store.LineText(pos.nLine);
    qsizetype i = pos.nColumn;
    while (i > 0 && IsWordChar(text[i - 1]))
        --i;
    return {pos.nLine, i};
}

ResultsView::TextPos ResultsView::WordEnd(const TextPos& pos) const
{
    const QString text = m_store.LineText(pos.nLine);
    qsizetype i = pos.nColumn;
    while (i < text.size() && IsWordChar(text[i]))
        ++i;
    return {pos.nLine, i};
}

// Works out where a key leads from pos and changes nothing; keyPressEvent moves the caret. Left
// and Right treat a line break as one step, also with Ctrl.
ResultsView::TextPos ResultsView::Moved(const TextPos& pos, int nKey,
                                        Qt::KeyboardModifiers modifiers) const
{
    const bool bControl = modifiers & Qt::ControlModifier;
    const qsizetype nUnits = m_store.LineUnits(pos.nLine);
    switch (nKey)
    {
    case Qt::Key_Left:
    {
        if (pos.nColumn == 0)
            return pos.nLine > 0 ? TextPos{pos.nLine - 1, m_store.LineUnits(pos.nLine - 1)} : pos;
        const QString text = m_store.LineText(pos.nLine);
        qsizetype i = pos.nColumn;
        if (bControl)
        {
            // First back over what separates words, then over the word: in "foo bar  " the caret
            // goes from 9 to 7 and on to 4.
            while (i > 0 && !IsWordChar(text[i - 1]))
                --i;
            while (i > 0 && IsWordChar(text[i - 1]))
                --i;
            return {pos.nLine, i};
        }
        --i;
        // Steps over both halves of a surrogate pair, so the caret does not stop inside a
        // character: from 2 after such a pair i becomes 1, then 0.
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        return {pos.nLine, i};
    }
    case Qt::Key_Right:
    {
        if (pos.nColumn >= nUnits)
            return pos.nLine + 1 < LineCount() ? TextPos{pos.nLine + 1, 0} : pos;
        const QString text = m_store.LineText(pos.nLine);
        qsizetype i = pos.nColumn;
        if (bControl)
        {
            // The reverse order of Ctrl+Left, so the caret lands on the start of the next word: in
            // "foo bar" from 0 to 3, then 4.
            while (i < text.size() && IsWordChar(text[i]))
                ++i;
            while (i < text.size() && !IsWordChar(text[i]))
                ++i;
            return {pos.nLine, i};
        }
        ++i;
        if (i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            ++i;
        return {pos.nLine, i};
    }
    case Qt::Key_Home:
        return bControl ? TextPos() : TextPos{pos.nLine, 0};
    case Qt::Key_End:
        return bControl ? m_store.End() : TextPos{pos.nLine, nUnits};
    }
    // Up and down keep to the column on screen where they began.
    qsizetype nLine = pos.nLine;
    const qsizetype nRows = VisibleRows();
    if (nKey == Qt::Key_Up)
        nLine -= 1;
    else if (nKey == Qt::Key_Down)
        nLine += 1;
    else if (nKey == Qt::Key_PageUp)
        nLine -= nRows;
    else if (nKey == Qt::Key_PageDown)
        nLine += nRows;
    // Moving past either end goes to the very start or end of the text, so Up on the first line
    // acts like Ctrl+Home.
    if (nLine < 0)
        return TextPos();
    if (nLine >= LineCount())
        return m_store.End();
    // The remembered x outlives shorter lines: starting at 200, passing a line that ends at 50,
    // the caret returns to 200 on the next long one.
    const qreal x = m_nDesiredX >= 0
                        ? m_nDesiredX
                        : Layout(pos.nLine)->lineAt(0).cursorToX(static_cast<int>(pos.nColumn));
    return {nLine, Layout(nLine)->lineAt(0).xToCursor(x)};
}

void ResultsView::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->matches(QKeySequence::Copy))
    {
        Copy();
        return;
    }
    if (pEvent->matches(QKeySequence::SelectAll))
    {
        SelectAll();
        return;
    }
    const int nKey = pEvent->key();
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    const bool bShift = modifiers & Qt::ShiftModifier;
    switch (nKey)
    {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // A sideways move ends a run of vertical ones, so the next Up or Down remembers a new x.
        m_nDesiredX = -1;
        if (HasSelection() && !bShift && !(modifiers & Qt::ControlModifier) &&
            (nKey == Qt::Key_Left || nKey == Qt::Key_Right))
            // An arrow collapses a selection to its side, as text fields do.
            MoveCaret(nKey == Qt::Key_Left ? std::min(m_anchor, m_caret)
                                           : std::max(m_anchor, m_caret),
                      false);
        else
            MoveCaret(Moved(m_caret, nKey, modifiers), bShift);
        ScrollToCaret();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    {
        // Taken from the caret at the first vertical key only; later ones reuse it until a
        // sideways key, a click or SetText clears it.
        if (m_nDesiredX < 0)
            m_nDesiredX = static_cast<int>(
                Layout(m_caret.nLine)->lineAt(0).cursorToX(static_cast<int>(m_caret.nColumn)));
        if (nKey == Qt::Key_PageUp || nKey == Qt::Key_PageDown)
        {
            QScrollBar* pVertical = verticalScrollBar();
            // The view moves by the same number of lines as the caret, which thus keeps its row on
            // screen unless an end of the text is reached.
            pVertical->setValue(pVertical->value() +
                                (nKey == Qt::Key_PageUp ? -1 : 1) * VisibleRows());
        }
        MoveCaret(Moved(m_caret, nKey, modifiers), bShift);
        ScrollToCaret();
        return;
    }
    }
    // Enter, Esc and the rest are the dialog's.
    pEvent->ignore();
}

void ResultsView::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    const QPoint point = pEvent->position().toPoint();
    m_nDesiredX = -1;
    // A third press soon after a double click and close to it selects the whole line with its
    // break, the caret going to the start of the next line; the last line is selected to its end.
    // No drag begins, so a slight movement does not shrink the selection.
    if (m_tripleClick.isActive() &&
        (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance())
    {
        const qsizetype nLine = HitTest(point).nLine;
        SetSelection({nLine, 0}, nLine + 1 < LineCount()
                                     ? TextPos{nLine + 1, 0}
                                     : TextPos{nLine, m_store.LineUnits(nLine)});
        return;
    }
    // With Shift the anchor stays and the click extends the selection. Setting m_bDragging is what
    // lets mouse moves extend it further.
    MoveCaret(HitTest(point), pEvent->modifiers() & Qt::ShiftModifier);
    m_bDragging = true;
}

void ResultsView::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!m_bDragging || !(pEvent->buttons() & Qt::LeftButton))
        return;
    DragTo(pEvent->position().toPoint());
}

void ResultsView::DragTo(const QPoint& point)
{
    // Kept for the timer: a mouse held still outside the view sends no moves, yet scrolling must
    // go on.
    m_dragPoint = point;
    MoveCaret(HitTest(point), true);
    // Outside the text the view scrolls towards the mouse while it is held.
    if (viewport()->rect().contains(point))
        m_dragTimer.stop();
    else if (!m_dragTimer.isActive())
        m_dragTimer.start();
}

void ResultsView::OnDragTimer()
{
    // The release may have gone elsewhere, to a box that opened meanwhile.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
    {
        m_bDragging = false;
        m_dragTimer.stop();
        return;
    }
    const QRect area = viewport()->rect();
    QScrollBar* pVertical = verticalScrollBar();
    QScrollBar* pHorizontal = horizontalScrollBar();
    // One line for each tick, however far away the mouse is; at 50 milliseconds that is at most 20
    // lines a second.
    if (m_dragPoint.y() < area.top())
        pVertical->setValue(pVertical->value() - 1);
    else if (m_dragPoint.y() > area.bottom())
        pVertical->setValue(pVertical->value() + 1);
    if (m_dragPoint.x() < area.left())
        pHorizontal->setValue(pHorizontal->value() - pHorizontal->singleStep());
    else if (m_dragPoint.x() > area.right())
        pHorizontal->setValue(pHorizontal->value() + pHorizontal->singleStep());
    // The same point lies over other text after scrolling, so the selection has to be extended
    // again.
    MoveCaret(HitTest(m_dragPoint), true);
}

void ResultsView::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !m_bDragging)
        return;
    m_bDragging = false;
    m_dragTimer.stop();
    // What the mouse selects is X's primary selection, as in every text field.
    if (QGuiApplication::clipboard()->supportsSelection())
        CopyTo(QClipboard::Selection);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    const QPoint point = pEvent->position().toPoint();
    const TextPos pos = HitTest(point);
    TextPos start = WordStart(pos);
    TextPos end = WordEnd(pos);
    // At the end of a line there is no character to take, so the selection stays empty.
    if (start == end && end.nColumn < m_store.LineUnits(pos.nLine))
        ++end.nColumn; // not in a word: the character itself
    SetSelection(start, end);
    // Ends the drag the first press began, so moving before the release keeps the word selected.
    // The point and the timer let the next press be recognised as a third click.
    m_bDragging = false;
    m_doubleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval());
    if (QGuiApplication::clipboard()->supportsSelection())
        CopyTo(QClipboard::Selection);
}

void ResultsView::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // popup() returns at once, so the menu has to live on the heap and delete itself when closed.
    auto* pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("resultsMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own texts, so the menu speaks as its text fields' menus do.
    QAction* pCopy =
        pMenu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy") + u'\t' +
                             QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
                         this, [this] { Copy(); });
    // Settled when the menu opens.
    pCopy->setEnabled(HasSelection());
    pMenu->addSeparator();
    // The text after the tab is shown as the shortcut but does not register one; keyPressEvent
    // handles the keys.
    QAction* pSelectAll = pMenu->addAction(
        QCoreApplication::translate("QWidgetTextControl", "Select All") + u'\t' +
            QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText),
        this, [this] { SelectAll(); });
    pSelectAll->setEnabled(m_store.TotalUnits() > 0);
    pMenu->popup(pEvent->globalPos());
}
