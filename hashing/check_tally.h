// What a check of a checksum file found, file by file, and the one box that
// tells the user at the end: counts of files that match, differ, are missing or
// unreadable, and the lines of the list that could not be read, with the first
// failures named.
//
// One thread at a time (the worker fills it during a check job).
#pragma once

#include "hashing/checksum_list.h"
#include "hashing/name_text.h"

#include <string>
#include <string_view>
#include <vector>

class CCheckTally
{
public:
    // Lines of the list that were none of the forms (from ChecksumList).
    void SetUnreadableLines(size_t nLines, const std::vector<uint32_t>& firstLines);
    void Matched() { ++m_nMatched; }
    // name: as the list gives it, UTF-8.
    void Differs(std::string_view name);
    // Missing, or could not be read; nError the system's error number.
    void Failed(std::string_view name, int nError);

    size_t MatchedCount() const { return m_nMatched; }
    size_t DifferCount() const { return m_nDiffer; }
    size_t FailedCount() const { return m_nFailed; }
    size_t UnreadableLineCount() const { return m_nUnreadableLines; }

    // The box's text, narrow code page, lines parted by CR LF.
    std::string Text(const NameText& names) const;

private:
    struct Failure
    {
        std::string name;
        int nError; // 0: the digest differs
    };
    size_t m_nMatched = 0;
    size_t m_nDiffer = 0;
    size_t m_nFailed = 0;
    size_t m_nUnreadableLines = 0;
    std::vector<uint32_t> m_unreadableLines;
    std::vector<Failure> m_failures; // the first kListedFailures
};
