// The results pane's lines: their UTF-8 bytes packed into large blocks with a
// small entry each, so a million lines cost little more than their own bytes.
// Text grows only at the end; a change inside it cuts the lines from there on
// and appends again. Positions count UTF-16 units with a line break as one, as
// the edit controls' positions do. The store knows nothing of the screen; the
// view (results_view.h) owns one. Window thread only.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class ResultsStore
{
public:
    // A place in the text: a line and a UTF-16 offset in it.
    struct TextPos
    {
        qsizetype nLine = 0;
        qsizetype nColumn = 0;
        auto operator<=>(const TextPos&) const = default;
    };

    ResultsStore();

    // Text in the code page (UTF-8); CR LF, LF and CR each end a line. True
    // when the line with the most character cells changed or grew, so its
    // width wants measuring again.
    [[nodiscard]] bool Append(std::string_view text);
    // Line nLine and those after it removed, with their marks; an empty line
    // in their place. The widest line may be gone: measure it again.
    void CutFrom(qsizetype nLine);

    // Lines, the last one empty after a final line break; never none.
    qsizetype LineCount() const { return static_cast<qsizetype>(m_lines.size()); }
    // Line nLine's length in UTF-16 units, its break left out.
    qsizetype LineUnits(qsizetype nLine) const
    {
        return m_lines[static_cast<size_t>(nLine)].nUnits;
    }
    std::string_view LineBytes(qsizetype nLine) const;
    QString LineText(qsizetype nLine) const;
    // The length of the whole text, line breaks included.
    int64_t TotalUnits() const { return m_nTotalUnits; }
    // The line with the most character cells (a wide character counts two),
    // which sets the horizontal extent.
    qsizetype WidestLine() const { return m_nWidestLine; }

    size_t ByteOffset(qsizetype nLine, qsizetype nColumn) const;
    long Position(const TextPos& pos) const;
    TextPos PosAt(long nPosition) const;
    TextPos End() const;
    // The text from one place to a later one in the code page, lines joined by
    // the line break given; a std::string or a QByteArray.
    template <typename Bytes>
    Bytes Between(const TextPos& from, const TextPos& to, std::string_view lineBreak) const;

    // Few lines have a mark: a colour to draw the line's text in.
    void Mark(qsizetype nLine, const QColor& color) { m_marks[nLine] = color; }
    // The line's mark; null when it has none.
    const QColor* MarkOf(qsizetype nLine) const;

private:
    // One line's bytes, without its line break, and its length in UTF-16 units.
    struct Line
    {
        const char* pBytes;
        uint32_t nBytes;
        uint32_t nUnits;
    };
    struct Block
    {
        std::unique_ptr<char[]> pBytes;
        size_t nSize;
    };

    // True when the widest line changed.
    bool AppendToLastLine(std::string_view bytes, uint32_t nUnits, uint32_t nCells);
    char* Reserve(size_t nBytes);

    std::vector<Block> m_blocks;
    size_t m_nBlockUsed = 0;   // of the last block
    std::deque<Line> m_lines;  // never empty
    int64_t m_nTotalUnits = 0; // line breaks included
    qsizetype m_nWidestLine = 0;
    uint32_t m_nWidestCells = 0;
    uint32_t m_nLastCells = 0; // of the last line
    std::map<qsizetype, QColor> m_marks;
};
