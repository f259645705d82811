/*
 * Runs checksum text through the parser and compares the entries, their line numbers and the
 * unreadable lines with a table of expected results. Texts marked as files are parsed whole and
 * then again in small pieces, and both ways must give the same list; free text is parsed whole
 * only. Two further tests cover the UTF-8 verdict on a whole input and the cap on how many
 * unreadable lines are listed by number.
 */
#include "hashing/checksum_list.h"
#include "tests/digest_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string kEmpty = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kFox = "9e107d9d372bb6826bd81d3542a419d6";

struct Expected
{
    // Lower case even where the input digest is in upper or mixed case, since it is compared with
    // DigestHex's output.
    std::string hex;
    // The name after unescaping; empty for a bare digest found in free text.
    std::string name;
    // Counted from 1, with blank and comment lines included.
    uint32_t nLine;
};

struct Case
{
    const char* pszWhat;
    bool bFile; // a checksum file, else free text
    std::string text;
    std::vector<Expected> entries;
    // Stays empty for free text, where a line without a digest is no error.
    std::vector<uint32_t> unreadableLines;
};

std::string Upper(std::string text)
{
    // The cast matters because toupper is undefined for a negative char.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

const std::vector<Case> kCases = {
    {"text and binary mode",
     true,
     kEmpty + "  empty.txt\n" + kFox + " *sub/fox.bin\n",
     {{kEmpty, "empty.txt", 1}, {kFox, "sub/fox.bin", 2}},
     {}},
    {"name kept as written: leading spaces, a star, trailing space",
     true,
     kEmpty + "   two spaces\n" + kEmpty + "  *star \n",
     {{kEmpty, " two spaces", 1}, {kEmpty, "*star ", 2}},
     {}},
    {"escaped names",
     true,
     "\\" + kEmpty + "  a\\\\b\\nc\\rd\n\\MD5 (x\\\\y) = " + kFox + "\n\\" + kEmpty + "  a\\tb\n",
     {{kEmpty, "a\\b\nc\rd", 1}, {kFox, "x\\y", 2}},
     {3}},
    {"a backslash in a line that is not escaped is part of the name",
     true,
     kEmpty + "  dir\\file\n",
     {{kEmpty, "dir\\file", 1}},
     {}},
    {"BSD tags, a name that holds the separator, upper case",
     true,
     "MD5 (a) = b) = " + Upper(kFox) + "\nMD5 () = " + kFox + "\nSHA1 (a) = " + kFox + "\n",
     {{kFox, "a) = b", 1}},
     {2, 3}},
    {"the program's own lines, mixed case",
     true,
     "9E107d9D372bb6826BD81D3542A419D6\u3000文件 名.txt\r\n",
     {{kFox, "文件 名.txt", 1}},
     {}},
    {"byte-order mark, CR LF, no final line end",
     true,
     "\xEF\xBB\xBF" + kEmpty + "  a\r\n" + kFox + "  b",
     {{kEmpty, "a", 1}, {kFox, "b", 2}},
     {}},
    {"blank, comment and malformed lines",
     true,
     "# made by hand\n\n   \n\t# indented comment\r\n" + kEmpty + "\n" + kEmpty + "  \n" +
         kEmpty.substr(1) + "  short\n" + kEmpty + "0  long\n" + kEmpty + "\tTAB\n" +
         kEmpty.substr(0, 31) + "g  notHex\nnonsense\n" + kFox + "  good\n",
     {{kFox, "good", 12}},
     {5, 6, 7, 8, 9, 10, 11}},
    {"binary junk",
     true,
     std::string("\x7F"
                 "ELF\x02\x01\x01\0\0\0\n",
                 11) +
         kEmpty + "  bad\xFF\xFEname\n" + kFox + std::string("  nul\0inside\n", 13) + kEmpty +
         "  \xC0\xAFoverlong\n" + kEmpty + "  \xED\xA0\x80surrogate\n" + std::string("\0\0\0\n", 4),
     {},
     {1, 2, 3, 4, 5, 6}},
    {"one bare digest in prose", false, "MD5: " + Upper(kFox) + "\r\n", {{kFox, "", 1}}, {}},
    {"tokens standing alone, and runs that are not digests",
     false,
     "(" + kFox + ")\nsha256: " + kFox + kFox + "\nsha1 " + kFox.substr(0, 40 - 32) + kEmpty +
         "\nx" + kFox + " " + kFox + "z\nhash=" + kEmpty + ".\n",
     {{kFox, "", 1}, {kEmpty, "", 5}},
     {}},
    {"lines in a form give their names, in free text too",
     false,
     "Downloads:\n" + kEmpty + "  a.iso\r\nMD5 (b.iso) = " + kFox + "\n" + kFox + "\u3000c\n",
     {{kEmpty, "a.iso", 2}, {kFox, "b.iso", 3}, {kFox, "c", 4}},
     {}},
    {"nothing usable", false, "hello world\n# " + kEmpty.substr(4) + "\n\xFF\xFE\0", {}, {}},
};

// A file as it comes from the disk: pieces of nSize bytes, which split line
// ends, the byte-order mark and characters anywhere.
ChecksumList ParseInPieces(const std::string& text, size_t nSize)
{
    CChecksumParser parser;
    // nSize must be above zero or the loop never advances. substr shortens the last piece to what
    // is left, and an empty text feeds nothing before Finish.
    for (size_t i = 0; i < text.size(); i += nSize)
        parser.Feed(std::string_view(text).substr(i, nSize));
    return parser.Finish();
}

void ExpectList(const ChecksumList& list, const Case& c)
{
    // Stops this function on a mismatch, so the loop below can't index past the shorter list; the
    // caller goes on to its next case.
    ASSERT_EQ(list.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i)
    {
        EXPECT_EQ(DigestHex(list.entries[i].digest), c.entries[i].hex) << i;
        EXPECT_EQ(list.Name(list.entries[i]), c.entries[i].name) << i;
        EXPECT_EQ(list.entries[i].nLine, c.entries[i].nLine) << i;
    }
    EXPECT_EQ(list.unreadableLines, c.unreadableLines);
    // Equal only while a case has no more than kListedFailures unreadable lines; beyond that the
    // count outgrows the list.
    EXPECT_EQ(list.nUnreadable, c.unreadableLines.size());
}

TEST(ChecksumListTest, ReadsEachFormAndCountsWhatItCannotRead)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        ExpectList(c.bFile ? ParseChecksumFile(c.text) : ParseDigestText(c.text), c);
        if (!c.bFile)
            continue;
        // Size 1 splits each CR LF and each multi-byte character. Size 2 cuts the three-byte mark
        // after its second byte, and size 5 leaves it whole but cuts digests and names.
        for (size_t nSize : {1, 2, 5})
        {
            SCOPED_TRACE("in pieces of " + std::to_string(nSize));
            ExpectList(ParseInPieces(c.text, nSize), c);
        }
    }
}

// A file that is not UTF-8 anywhere, a comment included, is read again in the
// code page; a NUL is UTF-8 all the same.
TEST(ChecksumListTest, ToldWhetherTheWholeFileIsUtf8)
{
    const struct
    {
        std::string text;
        bool bUtf8;
    } kTexts[] = {
        {kEmpty + "  文件\n", true},
        {std::string("\0\n", 2), true},
        {"# caf\xE9\n" + kEmpty + "  a\n", false},
        {kEmpty + "  a\n\xB2\xE2", false},
    };
    for (const auto& t : kTexts)
    {
        CChecksumParser parser;
        parser.Feed(t.text);
        // Comes before IsUtf8 because the last text ends in bad bytes with no line end after them;
        // the list itself isn't needed.
        parser.Finish();
        EXPECT_EQ(parser.IsUtf8(), t.bUtf8) << t.text;
    }
}

TEST(ChecksumListTest, CountsEveryUnreadableLineButListsTheFirstOnly)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "junk\n";
    text += kFox + "  last\n";
    ChecksumList list = ParseChecksumFile(text);
    EXPECT_EQ(list.nUnreadable, 1000u);
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_EQ(list.unreadableLines.size(), kListedFailures);
    EXPECT_EQ(list.unreadableLines.back(), kListedFailures);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].nLine, 1001u);
}
} // namespace
