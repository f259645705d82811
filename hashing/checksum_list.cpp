/*
 * Turns text into digests and names by two ways in, which share AddLine and ParseLine for a single
 * line. A checksum file goes through CChecksumParser: Feed joins pieces into whole lines, Line
 * checks the encoding, passes over blank lines and comments and stores or counts the others, and
 * Finish hands over what is left. Free text goes through ParseDigestText, which falls back on
 * AddTokens for bare digests. A list's names lie in one string where an entry finds its own by
 * offset and length, so an entry means nothing apart from its list.
 */
#include "hashing/checksum_list.h"

#include <algorithm>
#include <cstring>

namespace
{
const std::string_view kBom = "\xEF\xBB\xBF";
// The result line's separator as the list is parsed, in UTF-8 on both builds
// (the Windows build's own kIdeographicSpace is its code page's).
const std::string_view kIdeographicSpaceUtf8 = "\xE3\x80\x80";
const std::string_view kTagStart = "MD5 (";
const std::string_view kTagEnd = ") = ";
constexpr size_t kHexLength = 32;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Utf8
{
    kValid,
    kNul, // valid, but a NUL ends a name in every system call
    kInvalid,
};

Utf8 CheckUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* pEnd = p + text.size();
    Utf8 result = Utf8::kValid;
    while (p < pEnd)
    {
        unsigned c = *p;
        if (c < 0x80)
        {
            // The scan goes on after a NUL, because an invalid byte further on must still win: it
            // alone makes Line clear m_bUtf8.
            if (c == 0)
                result = Utf8::kNul;
            ++p;
            continue;
        }
        size_t nMore;
        unsigned nLeast;
        if (c >= 0xC2 && c <= 0xDF)
            nMore = 1, nLeast = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            nMore = 2, nLeast = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            nMore = 3, nLeast = 0x10000;
        else
            return Utf8::kInvalid;
        // The bytes left include the lead byte, so a three-byte character (nMore 2) needs at least
        // 3; this also keeps p[i] below inside the text.
        if (static_cast<size_t>(pEnd - p) <= nMore)
            return Utf8::kInvalid;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three more
        // bytes. E3 80 80 gives 3, then 0xC0, then 0x3000.
        unsigned nCode = c & (0x3F >> nMore);
        for (size_t i = 1; i <= nMore; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return Utf8::kInvalid;
            nCode = (nCode << 6) | (p[i] & 0x3F);
        }
        // Refuses a code written longer than it need be (E0 80 80 comes to 0, below 0x800), one
        // past the end of Unicode (F4 90 80 80 is 0x110000), and the surrogates.
        if (nCode < nLeast || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF))
            return Utf8::kInvalid;
        p += nMore + 1;
    }
    return result;
}

std::string_view SkipBlanks(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

// The name of an escaped line, into out; false for a backslash that escapes
// nothing known.
bool Unescape(std::string_view name, std::string& out)
{
    for (size_t i = 0; i < name.size(); ++i)
    {
        char c = name[i];
        if (c == '\\')
        {
            if (++i == name.size())
                return false;
            switch (name[i])
            {
            case '\\':
                c = '\\';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            default:
                return false;
            }
        }
        out += c;
    }
    return true;
}

// One line in one of the forms: its digest, and its name appended to names.
bool ParseLine(std::string_view line, unsigned char digest[16], std::string& names)
{
    line = SkipBlanks(line);
    const bool bEscaped = !line.empty() && line[0] == '\\';
    if (bEscaped)
        line.remove_prefix(1);

    std::string_view name;
    // The size must be greater than 5 + 4 + 32 = 41, which leaves at least one byte for the name.
    // The end mark is looked for at a fixed distance from the line's end, so a name may itself
    // hold ") = ".
    if (line.size() > kTagStart.size() + kTagEnd.size() + kHexLength &&
        line.substr(0, kTagStart.size()) == kTagStart &&
        line.substr(line.size() - kHexLength - kTagEnd.size(), kTagEnd.size()) == kTagEnd)
    {
        if (!ParseHexDigest(line.substr(line.size() - kHexLength), digest))
            return false;
        name = line.substr(kTagStart.size(),
                           line.size() - kTagStart.size() - kTagEnd.size() - kHexLength);
    }
    else
    {
        if (line.size() < kHexLength || !ParseHexDigest(line.substr(0, kHexLength), digest))
            return false;
        std::string_view rest = line.substr(kHexLength);
        // Just two characters are taken as the separator; a third space belongs to the name. A
        // single space is none of the forms.
        if (rest.size() >= 2 && rest[0] == ' ' && (rest[1] == ' ' || rest[1] == '*'))
            name = rest.substr(2);
        else if (rest.substr(0, kIdeographicSpaceUtf8.size()) == kIdeographicSpaceUtf8)
            name = rest.substr(kIdeographicSpaceUtf8.size());
        else
            return false;
    }
    if (name.empty())
        return false;

    const size_t nStart = names.size();
    if (!bEscaped)
    {
        names.append(name);
        return true;
    }
    if (Unescape(name, names))
        return true;
    // Unescape appends as it goes, so a bad escape found late has left part of a name behind.
    // Cutting it off keeps the rule AddLine relies on: a line that fails leaves names as it was.
    names.resize(nStart);
    return false;
}

// Calls fnLine(line, nLine) for every line, its end (LF or CR LF) cut off.
template <typename Line> void ForEachLine(std::string_view text, Line&& fnLine)
{
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    uint32_t nLine = 0;
    while (!text.empty())
    {
        ++nLine;
        const void* pEnd = memchr(text.data(), '\n', text.size());
        size_t nLength = pEnd ? static_cast<const char*>(pEnd) - text.data() : text.size();
        std::string_view line = text.substr(0, nLength);
        // The line feed goes with its line, so text that ends in one gives no empty line after it,
        // while an empty line in the middle is still passed on and numbered.
        text.remove_prefix(pEnd ? nLength + 1 : nLength);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        fnLine(line, nLine);
    }
}

bool AddLine(ChecksumList& list, std::string_view line, uint32_t nLine, Utf8 encoding)
{
    if (encoding != Utf8::kValid)
        return false;
    ChecksumEntry entry;
    entry.nLine = nLine;
    // Taken before ParseLine appends the name, so that the length can be had from how much the
    // string has grown.
    entry.nNameOffset = list.names.size();
    if (!ParseLine(line, entry.digest, list.names))
        return false;
    entry.nNameLength = static_cast<uint32_t>(list.names.size() - entry.nNameOffset);
    list.entries.push_back(entry);
    return true;
}

// Every 32-digit hex token standing alone in line, as digests without names.
void AddTokens(ChecksumList& list, std::string_view line, uint32_t nLine)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (HexValue(line[i]) < 0)
        {
            ++i;
            continue;
        }
        const size_t nStart = i;
        while (i < line.size() && HexValue(line[i]) >= 0)
            ++i;
        // The run of hex digits is as long as it can be, so 33 digits fail on length and are not
        // cut to 32. After an "x" the run starts at the next character, and the look at the one
        // before it rejects it.
        const bool bAlone = (nStart == 0 || !IsAsciiAlnum(line[nStart - 1])) &&
                            (i == line.size() || !IsAsciiAlnum(line[i]));
        ChecksumEntry entry;
        if (i - nStart == kHexLength && bAlone &&
            ParseHexDigest(line.substr(nStart, kHexLength), entry.digest))
        {
            entry.nLine = nLine;
            entry.nNameLength = 0;
            entry.nNameOffset = list.names.size();
            list.entries.push_back(entry);
        }
        // A run that ends in a letter goes on as a word: skip the word.
        while (i < line.size() && IsAsciiAlnum(line[i]))
            ++i;
    }
}
} // namespace

// On false, digest may already hold the first bytes, so it must not be used then. Each pair gives
// one byte, high digit first: "9f" is 9 << 4 | 15, or 0x9F.
bool ParseHexDigest(std::string_view hex, unsigned char digest[16])
{
    if (hex.size() != kHexLength)
        return false;
    for (size_t i = 0; i < 16; ++i)
    {
        int nHigh = HexValue(hex[2 * i]);
        int nLow = HexValue(hex[2 * i + 1]);
        if (nHigh < 0 || nLow < 0)
            return false;
        digest[i] = static_cast<unsigned char>(nHigh << 4 | nLow);
    }
    return true;
}

ChecksumList ParseChecksumFile(std::string_view text)
{
    CChecksumParser parser;
    parser.Reserve(text.size());
    parser.Feed(text);
    return parser.Finish();
}

void CChecksumParser::SetBlockSize(size_t nEntries)
{
    m_nBlockSize = nEntries;
}

void CChecksumParser::Reserve(unsigned long long nLength)
{
    // The shortest entry is a digest, two spaces and a one-letter name; the
    // names are shorter than the text.
    const size_t nBytes = static_cast<size_t>(nLength);
    // An upper bound: 71 bytes can hold two entries of 35 with a line feed between, and 71 / 35 +
    // 1 gives room for 3. SetBlockSize has to come first, as it caps this.
    m_list.entries.reserve(std::min(nBytes / (kHexLength + 3) + 1, m_nBlockSize));
    // With blocks, names holds only one block's share, so room for the whole file would be far too
    // much.
    if (m_nBlockSize == SIZE_MAX)
        m_list.names.reserve(nBytes);
}

// A piece may end anywhere, even inside a character or between CR and LF, since Line is given
// whole lines only. "ab" and then "c\nd" gives the line "abc" and keeps "d" in m_partial.
void CChecksumParser::Feed(std::string_view piece)
{
    while (!piece.empty())
    {
        const void* pEnd = memchr(piece.data(), '\n', piece.size());
        if (!pEnd)
        {
            m_partial.append(piece);
            return;
        }
        const size_t nLength = static_cast<const char*>(pEnd) - piece.data();
        if (m_partial.empty())
        {
            Line(piece.substr(0, nLength));
        }
        else
        {
            m_partial.append(piece.substr(0, nLength));
            Line(m_partial);
            m_partial.clear();
        }
        piece.remove_prefix(nLength + 1);
    }
}

// Call this before IsUtf8 and TakeBlocks: the last line may still clear the one and fill a block
// for the other.
ChecksumList CChecksumParser::Finish()
{
    if (!m_partial.empty())
        Line(m_partial);
    m_partial = std::string();
    return std::move(m_list);
}

void CChecksumParser::Line(std::string_view line)
{
    ++m_nLine;
    if (m_nLine == 1 && line.substr(0, kBom.size()) == kBom)
        line.remove_prefix(kBom.size());
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Checked before comments are passed over, so an invalid byte in a comment also marks the file
    // as not UTF-8.
    const Utf8 encoding = CheckUtf8(line);
    if (encoding == Utf8::kInvalid)
        m_bUtf8 = false;
    std::string_view content = SkipBlanks(line);
    if (content.empty() || content[0] == '#')
        return;
    // A full block is moved out only when another line with content comes, so entries that just
    // fill it at the end of the file stay for Finish. The unreadable counts are not moved and
    // gather in m_list until then.
    if (m_list.entries.size() == m_nBlockSize)
    {
        ChecksumList block;
        block.entries = std::move(m_list.entries);
        block.names = std::move(m_list.names);
        block.names.shrink_to_fit();
        m_blocks.push_back(std::move(block));
        m_list.entries = std::vector<ChecksumEntry>();
        m_list.entries.reserve(m_nBlockSize);
        // Must start empty, because the next entries' offsets count from the start of their own
        // block's names.
        m_list.names = std::string();
    }
    if (AddLine(m_list, line, m_nLine, encoding))
        return;
    // The count before the increment is compared, so 20 line numbers are kept and later lines are
    // only counted.
    if (m_list.nUnreadable++ < kListedFailures)
        m_list.unreadableLines.push_back(m_nLine);
}

ChecksumList ParseDigestText(std::string_view text)
{
    ChecksumList list;
    ForEachLine(text,
                [&](std::string_view line, uint32_t nLine)
                {
                    // A failed AddLine has left list unchanged, so the same line can be searched
                    // for tokens. A line that was read is not searched, or its digest would be
                    // listed twice.
                    if (!AddLine(list, line, nLine, CheckUtf8(line)))
                        AddTokens(list, line, nLine);
                });
    return list;
}
