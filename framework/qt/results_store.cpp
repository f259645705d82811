/*
 * Splits incoming text at its line breaks, checks or repairs each piece as UTF-8 and copies it to
 * the end of the last block, where a small entry per line points at it. Append drives this through
 * MeasureUtf8, AppendToLastLine and Reserve; CutFrom undoes it from a given line on, frees the
 * blocks behind and counts the totals anew. The remaining methods read: they turn places into byte
 * offsets or whole-text positions and back, and join ranges into one string. They rely on stored
 * bytes being well formed and on the line list holding at least one entry.
 */
#include "framework/qt/results_store.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace
{
// Lines are packed into blocks this big; a longer line gets a block of its own.
const size_t kBlockBytes = size_t(1) << 20;

// A run of UTF-8 without line breaks: whether it is well formed, and its length
// in UTF-16 units and in character cells (a character of three or four bytes,
// CJK above all, counting two).
struct Measure
{
    bool bValid;
    uint32_t nUnits;
    uint32_t nCells;
};

// Walks the bytes one character at a time and gives up at the first malformed one, returning zero
// lengths with bValid false. Append relies on that to choose between storing the bytes as they
// came and repairing them.
Measure MeasureUtf8(std::string_view bytes)
{
    Measure measure{true, 0, 0};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* pEnd = p + bytes.size();
    while (p < pEnd)
    {
        const unsigned c = *p;
        if (c < 0x80)
        {
            ++p;
            ++measure.nUnits;
            ++measure.nCells;
            continue;
        }
        // The well-formed sequences of the Unicode standard: no overlong
        // forms, no surrogates, nothing above U+10FFFF.
        int nLength = 0;
        // These bounds hold for the second byte only; later bytes are tested in the loop below. E0
        // 80 80 fails because 80 is under A0, and ED A0 80 because A0 is over 9F.
        unsigned nLow = 0x80;
        unsigned nHigh = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            nLength = 2;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            nLength = 3;
            nLow = c == 0xE0 ? 0xA0 : 0x80;
            nHigh = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            nLength = 4;
            nLow = c == 0xF0 ? 0x90 : 0x80;
            nHigh = c == 0xF4 ? 0x8F : 0xBF;
        }
        // The length test comes before p[1] is read, so a sequence cut off by the end of the bytes
        // is refused without reading past them.
        if (nLength == 0 || pEnd - p < nLength || p[1] < nLow || p[1] > nHigh)
            return {false, 0, 0};
        for (int i = 2; i < nLength; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return {false, 0, 0};
        p += nLength;
        // Four bytes become a surrogate pair, so E4 B8 AD adds one unit and two cells, while F0 9F
        // 98 80 adds two of each.
        measure.nUnits += nLength == 4 ? 2 : 1;
        measure.nCells += nLength >= 3 ? 2 : 1;
    }
    return measure;
}
} // namespace

ResultsStore::ResultsStore()
{
    // AppendToLastLine, End and the position methods use the last line without asking whether
    // there is one.
    m_lines.push_back({nullptr, 0, 0});
}

char* ResultsStore::Reserve(size_t nBytes)
{
    if (m_blocks.empty() || m_nBlockUsed + nBytes > m_blocks.back().nSize)
    {
        // Not zeroed: the pages are touched only as lines fill them.
        const size_t nSize = std::max(kBlockBytes, nBytes);
        // When the vector grows it moves the owning pointers, not the bytes, so the addresses kept
        // in the line entries stay good.
        m_blocks.push_back({std::unique_ptr<char[]>(new char[nSize]), nSize});
        m_nBlockUsed = 0;
    }
    char* p = m_blocks.back().pBytes.get() + m_nBlockUsed;
    m_nBlockUsed += nBytes;
    return p;
}

bool ResultsStore::AppendToLastLine(std::string_view bytes, uint32_t nUnits, uint32_t nCells)
{
    if (m_lines.back().nBytes + bytes.size() > std::numeric_limits<uint32_t>::max())
    {
        // Some four thousand million bytes without a break go on in a new line.
        m_lines.push_back({nullptr, 0, 0});
        m_nLastCells = 0;
        ++m_nTotalUnits;
    }
    Line& last = m_lines.back();
    const char* pTail = m_blocks.empty() ? nullptr : m_blocks.back().pBytes.get() + m_nBlockUsed;
    // An empty line has no address to compare, hence the test of its length first. The room left
    // is tested too, since Reserve would otherwise open a new block and split the line between
    // two.
    if (last.nBytes > 0 && last.pBytes + last.nBytes == pTail &&
        m_nBlockUsed + bytes.size() <= m_blocks.back().nSize)
    {
        // The last line is the last thing stored: it grows where it is.
        std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
    }
    else
    {
        // A line must lie in one piece, so what it already holds is copied along. Its old bytes
        // stay unused in their block, and last.pBytes may be read after Reserve because no block
        // is freed there.
        char* p = Reserve(last.nBytes + bytes.size());
        if (last.nBytes > 0)
            std::memcpy(p, last.pBytes, last.nBytes);
        std::memcpy(p + last.nBytes, bytes.data(), bytes.size());
        last.pBytes = p;
    }
    last.nBytes += static_cast<uint32_t>(bytes.size());
    last.nUnits += nUnits;
    m_nTotalUnits += nUnits;
    m_nLastCells += nCells;
    // On a tie the earlier line stays the widest, and the caller has nothing to measure.
    if (m_nLastCells <= m_nWidestCells)
        return false;
    m_nWidestCells = m_nLastCells;
    m_nWidestLine = LineCount() - 1;
    return true;
}

// Each turn stores the piece before the next break, then opens a new line. "ab\r\ncd" stores "ab",
// steps from 2 over both break characters to 4, and stores "cd"; a text ending in a break leaves
// an empty last line. Each call is judged by itself, so a character must arrive whole in one text.
bool ResultsStore::Append(std::string_view text)
{
    bool bWidestChanged = false;
    size_t nFrom = 0;
    for (;;)
    {
        size_t nBreak = nFrom;
        while (nBreak < text.size() && text[nBreak] != '\n' && text[nBreak] != '\r')
            ++nBreak;
        const std::string_view piece = text.substr(nFrom, nBreak - nFrom);
        if (!piece.empty())
        {
            const Measure measure = MeasureUtf8(piece);
            if (measure.bValid)
            {
                bWidestChanged |= AppendToLastLine(piece, measure.nUnits, measure.nCells);
            }
            else
            {
                // Shown as Qt decodes it, replacement characters and all.
                const QByteArray fixed =
                    QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())).toUtf8();
                // A view of a local array is enough, because AppendToLastLine copies the bytes
                // before returning.
                const std::string_view fixedView(fixed.constData(), fixed.size());
                const Measure fixedMeasure = MeasureUtf8(fixedView);
                bWidestChanged |=
                    AppendToLastLine(fixedView, fixedMeasure.nUnits, fixedMeasure.nCells);
            }
        }
        if (nBreak == text.size())
            return bWidestChanged;
        nFrom = nBreak + 1;
        if (text[nBreak] == '\r' && nFrom < text.size() && text[nFrom] == '\n')
            ++nFrom;
        m_lines.push_back({nullptr, 0, 0});
        m_nLastCells = 0;
        ++m_nTotalUnits;
    }
}

void ResultsStore::CutFrom(qsizetype nLine)
{
    // nLine must lie between 0 and LineCount(), since resize with a larger number would add lines.
    m_lines.resize(static_cast<size_t>(nLine));
    m_marks.erase(m_marks.lower_bound(nLine), m_marks.end());
    // Lines lie in the blocks in their order, so what follows the last line
    // kept is free.
    const char* pKeptEnd = nullptr;
    for (auto it = m_lines.rbegin(); it != m_lines.rend() && !pKeptEnd; ++it)
        if (it->nBytes > 0)
            pKeptEnd = it->pBytes + it->nBytes;
    // The pointers may belong to different allocations, for which the built-in comparison promises
    // no order; std::less_equal does. The end of a block counts as inside it, because the last
    // line kept may fill it exactly. With no bytes kept, all blocks go.
    const std::less_equal<const char*> lessEqual;
    while (!m_blocks.empty() &&
           !(pKeptEnd && lessEqual(m_blocks.back().pBytes.get(), pKeptEnd) &&
             lessEqual(pKeptEnd, m_blocks.back().pBytes.get() + m_blocks.back().nSize)))
        m_blocks.pop_back();
    m_nBlockUsed =
        m_blocks.empty() ? 0 : static_cast<size_t>(pKeptEnd - m_blocks.back().pBytes.get());
    m_nTotalUnits = 0;
    m_nWidestCells = 0;
    m_nWidestLine = 0;
    // Cells are not stored per line, so finding the widest again means measuring the kept text.
    // The one added to each line is its break, the last of them leading to the empty line pushed
    // below.
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        const Line& line = m_lines[i];
        m_nTotalUnits += line.nUnits + 1;
        const uint32_t nCells =
            MeasureUtf8(std::string_view(line.pBytes ? line.pBytes : "", line.nBytes)).nCells;
        if (nCells > m_nWidestCells)
        {
            m_nWidestCells = nCells;
            m_nWidestLine = static_cast<qsizetype>(i);
        }
    }
    m_lines.push_back({nullptr, 0, 0});
    m_nLastCells = 0;
}

std::string_view ResultsStore::LineBytes(qsizetype nLine) const
{
    const Line& line = m_lines[static_cast<size_t>(nLine)];
    return line.nBytes > 0 ? std::string_view(line.pBytes, line.nBytes) : std::string_view();
}

QString ResultsStore::LineText(qsizetype nLine) const
{
    const std::string_view bytes = LineBytes(nLine);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Turns a UTF-16 column into a byte offset from lead bytes alone, as the stored text is well
// formed. A column inside a surrogate pair lands after the whole character: column 1 of a
// four-byte character gives 4. Columns past the end give the line's size.
size_t ResultsStore::ByteOffset(qsizetype nLine, qsizetype nColumn) const
{
    const std::string_view bytes = LineBytes(nLine);
    size_t i = 0;
    for (qsizetype nUnits = 0; nUnits < nColumn && i < bytes.size();)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t nLength = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        i += nLength;
        nUnits += nLength == 4 ? 2 : 1;
    }
    return std::min(i, bytes.size());
}

ResultsStore::TextPos ResultsStore::End() const
{
    return {LineCount() - 1, m_lines.back().nUnits};
}

long ResultsStore::Position(const TextPos& pos) const
{
    // From whichever end is nearer: one pass over the line entries at most.
    int64_t nStart = 0;
    // With "ab", "c" and an empty line the total is 5. Place {1, 1} is counted from the end: 5
    // less 1 for the last line and its preceding break, less 1 for "c", gives the line's start, 3,
    // and the column makes it 4.
    if (pos.nLine < LineCount() / 2)
    {
        for (qsizetype i = 0; i < pos.nLine; ++i)
            nStart += m_lines[static_cast<size_t>(i)].nUnits + 1;
    }
    else
    {
        nStart = m_nTotalUnits;
        for (qsizetype i = LineCount() - 1; i >= pos.nLine; --i)
            nStart -= m_lines[static_cast<size_t>(i)].nUnits + (i > pos.nLine ? 1 : 0);
    }
    return static_cast<long>(nStart + pos.nColumn);
}

ResultsStore::TextPos ResultsStore::PosAt(long nPosition) const
{
    // Positions outside the text are clamped, so both loops below find a line before running out
    // of them. A position at a line's end belongs to that line, and the one after it starts the
    // next: in "ab\nc", 2 is {0, 2} and 3 is {1, 0}.
    int64_t nLeft = std::clamp<int64_t>(nPosition, 0, m_nTotalUnits);
    if (nLeft * 2 < m_nTotalUnits)
    {
        for (qsizetype i = 0;; ++i)
        {
            const uint32_t nUnits = m_lines[static_cast<size_t>(i)].nUnits;
            if (nLeft <= nUnits)
                return {i, static_cast<qsizetype>(nLeft)};
            nLeft -= nUnits + 1;
        }
    }
    int64_t nRight = m_nTotalUnits - nLeft; // units from the position to the end
    for (qsizetype i = LineCount() - 1;; --i)
    {
        const uint32_t nUnits = m_lines[static_cast<size_t>(i)].nUnits;
        if (nRight <= nUnits)
            return {i, static_cast<qsizetype>(nUnits - nRight)};
        nRight -= nUnits + 1;
    }
}

template <typename Bytes>
Bytes ResultsStore::Between(const TextPos& from, const TextPos& to,
                            std::string_view lineBreak) const
{
    const size_t nFirst = ByteOffset(from.nLine, from.nColumn);
    const size_t nLast = ByteOffset(to.nLine, to.nColumn);
    // Run twice, first to add up sizes and then to copy, so both passes must yield the same
    // pieces. The place from must not come after to, or the subtraction would wrap.
    auto forEachPiece = [&](auto fn)
    {
        if (from.nLine == to.nLine)
        {
            fn(LineBytes(from.nLine).substr(nFirst, nLast - nFirst));
            return;
        }
        fn(LineBytes(from.nLine).substr(nFirst));
        for (qsizetype i = from.nLine + 1; i < to.nLine; ++i)
        {
            fn(lineBreak);
            fn(LineBytes(i));
        }
        fn(lineBreak);
        fn(LineBytes(to.nLine).substr(0, nLast));
    };
    // Sized first: a million lines are written once, not regrown.
    size_t nSize = 0;
    forEachPiece([&nSize](std::string_view piece) { nSize += piece.size(); });
    Bytes bytes;
    bytes.resize(nSize);
    char* p = bytes.data();
    forEachPiece(
        [&p](std::string_view piece)
        {
            if (piece.empty())
                return; // an empty line has no bytes to point at
            std::memcpy(p, piece.data(), piece.size());
            p += piece.size();
        });
    return bytes;
}

// The template's body is in this source file, so a further result type needs its own instantiation
// here to link.
template std::string ResultsStore::Between<std::string>(const TextPos&, const TextPos&,
                                                        std::string_view) const;
template QByteArray ResultsStore::Between<QByteArray>(const TextPos&, const TextPos&,
                                                      std::string_view) const;

// The pointer goes into the map and holds until CutFrom erases that mark.
const QColor* ResultsStore::MarkOf(qsizetype nLine) const
{
    const auto mark = m_marks.find(nLine);
    return mark == m_marks.end() ? nullptr : &mark->second;
}
