// The results pane: read-only lines of text that arrive at the end, shown
// unwrapped. The lines live in a ResultsStore (results_store.h); only the
// lines on screen are laid out, so a resize or a scroll costs what the screen
// shows. The user selects with the mouse and the keyboard and copies with
// Ctrl+C or the context menu; text arriving at the end moves neither the
// selection nor the view, except that a view scrolled to the end follows it.
// Positions count UTF-16 units with a line break as one, as the edit
// controls' positions do. Window thread only.
#pragma once

#include "framework/qt/results_store.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QColor>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>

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
    long Anchor() const { return m_store.Position(m_anchor); }
    long Caret() const { return m_store.Position(m_caret); }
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
    long Length() const { return static_cast<long>(m_store.TotalUnits()); }
    // Lines, the last one empty after a final line break.
    qsizetype LineCount() const { return m_store.LineCount(); }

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
    using TextPos = ResultsStore::TextPos;

    // Changes to the store, with what they do to the widest line's width.
    void AppendToStore(std::string_view text);
    void CutLinesFrom(qsizetype nLine);
    // The change from line nFirstChanged on shown; the view kept, or following
    // the end.
    void TextAppended(bool bFollow, qsizetype nFirstChanged);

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

    ResultsStore m_store;
    // The widest line's width, measured when it changes.
    bool m_bMeasureWidest = false;
    int m_nContentWidth = 0;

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
