// The results pane: read-only lines of text that arrive at the end, shown
// unwrapped. The lines are kept as their UTF-8 bytes in large blocks with a
// small entry each, and only the lines on screen are laid out, so a million
// lines cost little more than their own bytes, and a resize or a scroll costs
// what the screen shows. The user selects with the mouse and the keyboard and
// copies with Ctrl+C or the context menu; text arriving at the end moves
// neither the selection nor the view, except that a view scrolled to the end
// follows it. Positions count UTF-16 units with a line break as one, as the
// edit controls' positions do. Window thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QColor>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTextLayout;

class ResultsView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ResultsView(QWidget* pParent = nullptr);
    ~ResultsView() override;

    // Text in the code page (UTF-8); CR LF, LF and CR each end a line.
    void AppendText(std::string_view text);
    // The selection, or nothing at the caret, replaced by the text; the caret
    // ends after it.
    void ReplaceSelection(std::string_view text);
    // The whole text replaced; the caret at the start.
    void SetText(std::string_view text);

    // A start of -1 removes the selection and puts the caret at the end; an end
    // of -1 (or past the end) is the end.
    void Select(long nStart, long nEnd);
    void SelectAll();
    bool HasSelection() const { return m_anchor != m_caret; }
    long SelectionStart() const;
    long SelectionEnd() const;
    long Anchor() const { return Position(m_anchor); }
    long Caret() const { return Position(m_caret); }
    // The selection's text in the code page, lines joined by the line break given.
    std::string SelectedText(std::string_view lineBreak) const;
    // The selection on the clipboard as plain text, LF between lines; nothing
    // when nothing is selected.
    void Copy() const;
    void ScrollToCaret();
    // Where a caret at the position stands in the viewport.
    QRect CursorRect(long nPosition) const;

    // The whole text with LF between lines, and its length.
    QString Text() const;
    long Length() const { return static_cast<long>(m_nTotalUnits); }
    // Lines, the last one empty after a final line break.
    qsizetype LineCount() const { return static_cast<qsizetype>(m_lines.size()); }

    // Line nLine's text drawn in the colour given, the text itself unchanged;
    // a mark goes with its line when the text from that line on is replaced.
    void MarkLine(qsizetype nLine, const QColor& color);
    // The line's mark; an invalid colour when it has none.
    QColor LineMark(qsizetype nLine) const;

signals:
    void TextChanged();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place in the text: a line and a UTF-16 offset in it.
    struct TextPos
    {
        qsizetype nLine = 0;
        qsizetype nColumn = 0;
        friend bool operator==(const TextPos& a, const TextPos& b)
        {
            return a.nLine == b.nLine && a.nColumn == b.nColumn;
        }
        friend bool operator!=(const TextPos& a, const TextPos& b) { return !(a == b); }
        friend bool operator<(const TextPos& a, const TextPos& b)
        {
            return a.nLine < b.nLine || (a.nLine == b.nLine && a.nColumn < b.nColumn);
        }
    };
    // One line's bytes, without its line break, and its length in UTF-16 units.
    struct Line
    {
        const char* pBytes;
        uint32_t nBytes;
        uint32_t nUnits;
    };

    // The store.
    void AppendToStore(std::string_view text);
    void AppendToLastLine(std::string_view bytes, uint32_t nUnits, uint32_t nCells);
    char* Reserve(size_t nBytes);
    // Line nLine and those after it removed; an empty line in their place.
    void CutLinesFrom(qsizetype nLine);
    QString LineText(qsizetype nLine) const;
    std::string_view LineBytes(qsizetype nLine) const;
    size_t ByteOffset(qsizetype nLine, qsizetype nColumn) const;
    long Position(const TextPos& pos) const;
    TextPos PosAt(long nPosition) const;
    TextPos End() const;
    // The change from line nFirstChanged on shown; the view kept, or following
    // the end.
    void TextAppended(bool bFollow, qsizetype nFirstChanged);

    // The view.
    int VisibleRows() const;
    void UpdateMetrics();
    void UpdateScrollBars();
    void MeasureWidest();
    bool AtEnd() const;
    std::unique_ptr<QTextLayout> Layout(qsizetype nLine) const;
    int TextLeft() const;
    TextPos HitTest(const QPoint& point) const;
    void MoveCaret(const TextPos& pos, bool bKeepAnchor);
    void SetSelection(const TextPos& anchor, const TextPos& caret);
    TextPos WordStart(const TextPos& pos) const;
    TextPos WordEnd(const TextPos& pos) const;
    TextPos Moved(const TextPos& pos, int nKey, Qt::KeyboardModifiers modifiers) const;
    void DragTo(const QPoint& point);
    void OnDragTimer();
    template <typename Bytes> Bytes Selection(std::string_view lineBreak) const;
    void CopyTo(QClipboard::Mode mode) const;

    struct Block
    {
        std::unique_ptr<char[]> pBytes;
        size_t nSize;
    };
    std::vector<Block> m_blocks;
    size_t m_nBlockUsed = 0;   // of the last block
    std::deque<Line> m_lines;  // never empty
    int64_t m_nTotalUnits = 0; // line breaks included
    // The line with the most character cells (a wide character counts two)
    // sets the horizontal extent; it is measured when it changes.
    qsizetype m_nWidestLine = 0;
    uint32_t m_nWidestCells = 0;
    uint32_t m_nLastCells = 0; // of the last line
    bool m_bMeasureWidest = false;
    int m_nContentWidth = 0;

    // Few lines have a mark.
    std::map<qsizetype, QColor> m_marks;

    TextPos m_anchor;
    TextPos m_caret;
    int m_nDesiredX = -1; // kept across up and down moves
    int m_nRowHeight = 1;
    int m_nAscent = 0;

    bool m_bDragging = false;
    QPoint m_dragPoint;
    QTimer m_dragTimer;
    // A press soon after a double click selects the line.
    QTimer m_tripleClick;
    QPoint m_doubleClickPoint;
};
