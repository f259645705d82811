/*
 * Counts the outcomes of a check and turns them into one message. Differs and Failed raise their
 * own counts and put names in one shared list, which stops growing at kListedFailures while the
 * counts go on. Text only reads this state: it picks the opening from the counts, then adds the
 * unreadable lines and the named failures, and ends with how many failures went unnamed.
 */
#include "hashing/check_tally.h"

#include <cerrno>
#include <cstdio>

namespace
{
const char kEmptyText[] = "这个 MD5 文件是空的哦，没有什么可以校验的~";
const char kNothingReadableFormat[] =
    "这个 MD5 文件里一行都看不懂哦（%zu 行）\r\n是不是选错文件了？";
const char kAllMatchedFormat[] = "全部对上了！%zu 个文件都没问题 [还不快夸我聪明]";
const char kCountsFormat[] =
    "校验完啦~\r\n对上了：%zu 个\r\n对不上：%zu 个\r\n找不到或读不了：%zu 个";
const char kUnreadableFormat[] = "看不懂的行：%zu 行（第 ";
const char kFailuresText[] = "没通过的有：";
const char kDiffersMark[] = "对不上　";
const char kMissingMark[] = "找不到　";
const char kUnreadableMark[] = "读不了　";
const char kErrorFormat[] = "（Error : 0x%08x）";
const char kMoreFormat[] = "……还有 %zu 个";

template <typename... Args> std::string Format(const char* pszFormat, Args... args)
{
    char szText[256];
    // A text is cut at 255 bytes here, so Text appends the names itself instead of formatting
    // them.
    snprintf(szText, sizeof szText, pszFormat, args...);
    return szText;
}
} // namespace

void CCheckTally::SetUnreadableLines(size_t nLines, const std::vector<uint32_t>& firstLines)
{
    m_nUnreadableLines = nLines;
    m_unreadableLines = firstLines;
}

void CCheckTally::Differs(std::string_view name)
{
    // Both kinds of failure share the limit, and the count goes up after the test: with 19 counted
    // a name is still kept, with 20 it is not.
    if (m_nDiffer + m_nFailed < kListedFailures)
        m_failures.push_back({std::string(name), 0});
    ++m_nDiffer;
}

void CCheckTally::Failed(std::string_view name, int nError)
{
    // nError must not be 0, which Text takes for a digest that differs.
    if (m_nDiffer + m_nFailed < kListedFailures)
        m_failures.push_back({std::string(name), nError});
    ++m_nFailed;
}

std::string CCheckTally::Text(const NameText& names) const
{
    const size_t nFiles = m_nMatched + m_nDiffer + m_nFailed;
    if (nFiles == 0)
        return m_nUnreadableLines == 0 ? std::string(kEmptyText)
                                       : Format(kNothingReadableFormat, m_nUnreadableLines);

    std::string text = m_nDiffer + m_nFailed == 0
                           ? Format(kAllMatchedFormat, m_nMatched)
                           : Format(kCountsFormat, m_nMatched, m_nDiffer, m_nFailed);
    if (m_nUnreadableLines > 0)
    {
        text += "\r\n" + Format(kUnreadableFormat, m_nUnreadableLines);
        for (size_t i = 0; i < m_unreadableLines.size(); ++i)
            text += (i > 0 ? "、" : "") + std::to_string(m_unreadableLines[i]);
        // The numbers stop at the limit but the count does not: 25 lines with 20 numbers get the
        // dots.
        text += m_nUnreadableLines > m_unreadableLines.size() ? "…… 行）" : " 行）";
    }
    if (m_failures.empty())
        return text;

    text += "\r\n\r\n";
    text += kFailuresText;
    for (const Failure& failure : m_failures)
    {
        text += "\r\n";
        if (failure.nError == 0)
            text += kDiffersMark;
        else
            text += failure.nError == ENOENT ? kMissingMark : kUnreadableMark;
        text += names.utf8ToDisplay(failure.name);
        if (failure.nError != 0 && failure.nError != ENOENT)
            text += Format(kErrorFormat, static_cast<unsigned>(failure.nError));
    }
    const size_t nFailed = m_nDiffer + m_nFailed;
    if (nFailed > m_failures.size())
        text += "\r\n" + Format(kMoreFormat, nFailed - m_failures.size());
    return text;
}
