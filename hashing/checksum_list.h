// Digests read from text: a checksum file's lines, or whatever the clipboard
// holds. The text comes as UTF-8 (the window converts a file or the clipboard
// first); a line that is not valid UTF-8 or holds a NUL is never a digest line.
//
// The line forms read: md5sum's text and binary lines ("digest  name",
// "digest *name"), its escaped form (a line that starts with '\', where "\\",
// "\n" and "\r" in the name stand for a backslash, a line feed and a carriage
// return), BSD tag lines ("MD5 (name) = digest"), and this program's own result
// lines (digest, U+3000, name). Hex digits in any case; LF or CR LF; a UTF-8
// byte-order mark at the start.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The failures a box names, at most; the rest are counted.
constexpr size_t kListedFailures = 20;

struct ChecksumEntry
{
    unsigned char digest[16];
    uint32_t nLine;       // from 1
    uint32_t nNameLength; // 0: the text gave no name
    size_t nNameOffset;   // into ChecksumList::names
};

struct ChecksumList
{
    std::vector<ChecksumEntry> entries;    // in the text's order
    std::string names;                     // every entry's name, UTF-8, back to back
    size_t nUnreadable = 0;                // lines that are none of the forms
    std::vector<uint32_t> unreadableLines; // the first kListedFailures of them

    std::string_view Name(const ChecksumEntry& entry) const
    {
        return std::string_view(names).substr(entry.nNameOffset, entry.nNameLength);
    }
};

// A checksum file: every line is one of the forms, blank, or a comment (it
// starts with '#'); any other is counted as unreadable.
ChecksumList ParseChecksumFile(std::string_view text);

// The same, read in pieces as they come from the file, so the whole text is
// never held: each line is taken once a piece ends it. One thread at a time.
class CChecksumParser
{
public:
    // From now on the entries go in blocks of nEntries (TakeBlocks), so that a
    // reader can let go of each block once past it; by default all in one.
    void SetBlockSize(size_t nEntries);
    // nLength: the file's, where known; room for every entry it can hold is
    // set aside at once, which costs no memory until it is filled.
    void Reserve(unsigned long long nLength);
    void Feed(std::string_view piece);
    // Takes the last line, should it have no line end. The entries after the
    // full blocks, and the file's counts of unreadable lines.
    ChecksumList Finish();
    // The full blocks so far, in order.
    std::vector<ChecksumList> TakeBlocks() { return std::move(m_blocks); }
    // Every line so far was UTF-8; else the text may be in another code page.
    bool IsUtf8() const { return m_bUtf8; }

private:
    void Line(std::string_view line);

    ChecksumList m_list;
    std::vector<ChecksumList> m_blocks;
    size_t m_nBlockSize = SIZE_MAX;
    std::string m_partial; // a line that the next piece ends
    uint32_t m_nLine = 0;
    bool m_bUtf8 = true;
};

// Free text, as the clipboard holds it: a line in one of the forms gives its
// digest and name; elsewhere every 32-digit hex token that stands alone (no
// letter or digit either side, so not part of a longer hex run or a word) is a
// digest without a name. Nothing else counts as unreadable.
ChecksumList ParseDigestText(std::string_view text);

// 32 hex digits, any case, into digest; false for anything else.
bool ParseHexDigest(std::string_view hex, unsigned char digest[16]);
