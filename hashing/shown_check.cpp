/*
 * Compares wanted digests with the shown results in two steps: CheckAgainstShown fills a
 * ShownCheck, and ShownCheckText words it. The wanted entries are first reduced to distinct pairs
 * of digest and name, then indexed by digest and by the name's last part, so that one walk over
 * the store serves them all. The walk only sets flags on the pairs; the verdicts are drawn after
 * it, since a later file can still change them. A single pair reports who holds its digest,
 * several are counted.
 */
#include "hashing/shown_check.h"

#include "hashing/listed_name.h"
#include "hashing/result_line.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{
const char kNothingWantedText[] =
    "剪贴板里没有找到像 MD5 的东西哦\r\n先复制一个 32 位的 MD5 再来找我吧~";
const char kNothingShownText[] = "还没有计算过 MD5 呢，拿什么来比呀\r\n先把文件拖到工具上吧~";
const char kFoundText[] = "找到了！这个 MD5 属于：";
const char kNotFoundText[] = "没有哪个文件是这个 MD5 哦";
const char kDiffersText[] = " 的 MD5 对不上，是不是文件坏掉了？";
const char kAllMatchedFormat[] = "全部对上了！%zu 个 MD5 都没问题 [还不快夸我聪明]";
// Takes its counts by position: matched, differing, not found.
const char kCountsFormat[] = "比对完啦~\r\n对上了：%zu 个\r\n对不上：%zu 个\r\n没找到：%zu 个";
const char kFailuresText[] = "没通过的有：";
const char kDiffersMark[] = "对不上　";
const char kNotFoundMark[] = "没找到　";
const char kMoreFormat[] = "……还有 %zu 个";

using DigestKey = std::array<unsigned char, 16>;
struct DigestHash
{
    // Hashes by the first sizeof(size_t) bytes alone; digests that share them are still told apart
    // by the array's own comparison.
    size_t operator()(const DigestKey& key) const
    {
        size_t n; // a digest's bytes are as good as any hash of them
        memcpy(&n, key.data(), sizeof n);
        return n;
    }
};

DigestKey KeyOf(const unsigned char* pDigest)
{
    DigestKey key;
    memcpy(key.data(), pDigest, key.size());
    return key;
}

std::string Hex(const unsigned char* pDigest)
{
    std::string hex;
    AppendDigestHex(hex, pDigest);
    return hex;
}

struct Wanted
{
    // Points into the caller's list, which must outlive this.
    const ChecksumEntry* pEntry;
    std::string name; // ComparableName, empty without one
    bool bDigestSeen = false;
    bool bNameSeen = false;
    bool bNameMatched = false;
};

// For the short texts with counts only: what passes 511 bytes is cut off, so file names are
// appended outside it.
template <typename... Args> std::string Format(const char* pszFormat, Args... args)
{
    char szText[512];
    snprintf(szText, sizeof szText, pszFormat, args...);
    return szText;
}
} // namespace

ShownCheck CheckAgainstShown(const ChecksumList& wanted, const CResultStore& shown,
                             const NameText& names, PathStyle style)
{
    ShownCheck check;
    check.nUnreadable = wanted.nUnreadable;
    if (wanted.entries.empty())
        return check;
    // Holds only for the return below; past it, kind is set again once the walk is done.
    check.kind = ShownCheck::kNothingShown;
    if (shown.Size() == 0)
        return check;

    // Each digest and name once, in the text's order.
    std::vector<Wanted> list;
    std::unordered_map<std::string, size_t> seen;
    for (const ChecksumEntry& entry : wanted.entries)
    {
        Wanted item{&entry, ComparableName(wanted.Name(entry), style)};
        // The digest's fixed 16 raw bytes come first, so no two different pairs can give the same
        // key.
        std::string key = std::string(reinterpret_cast<const char*>(entry.digest), 16) + item.name;
        if (seen.emplace(std::move(key), list.size()).second)
            list.push_back(std::move(item));
    }

    std::unordered_map<DigestKey, std::vector<size_t>, DigestHash> byDigest;
    // The keys are views, not copies, so list must not grow or be reordered from here on.
    std::unordered_map<std::string_view, std::vector<size_t>> byLastPart;
    for (size_t i = 0; i < list.size(); ++i)
    {
        byDigest[KeyOf(list[i].pEntry->digest)].push_back(i);
        if (!list[i].name.empty())
            byLastPart[LastPart(list[i].name)].push_back(i);
    }

    // Counted after duplicates are dropped: one digest pasted twice is still answered as one.
    const bool bOne = list.size() == 1;
    shown.ForEach(
        [&](size_t, const unsigned char* pDigest, std::string_view folder, std::string_view name)
        {
            auto found = byDigest.find(KeyOf(pDigest));
            const bool bWantedDigest = found != byDigest.end();
            std::string path;
            // The path is joined and converted only for a file that some lookup below needs it
            // for.
            if (bWantedDigest || !byLastPart.empty())
                path = names.storedToUtf8(std::string(folder) + std::string(name));
            if (bWantedDigest)
            {
                for (size_t i : found->second)
                    list[i].bDigestSeen = true;
                // The count goes on past the limit, so the text can say how many holders were left
                // out.
                if (bOne && check.nHolders++ < kListedFailures)
                    check.holders.push_back(path);
            }
            if (byLastPart.empty())
                return;
            const std::string comparable = ComparableName(path, style);
            auto named = byLastPart.find(LastPart(comparable));
            if (named == byLastPart.end())
                return;
            // An equal last part only makes a candidate; the whole wanted name, folders included,
            // must end the path.
            for (size_t i : named->second)
            {
                if (!PathEndsWithName(comparable, list[i].name))
                    continue;
                list[i].bNameSeen = true;
                // One file of the name with the right digest is enough, whatever others of that
                // name hold.
                if (memcmp(pDigest, list[i].pEntry->digest, 16) == 0)
                    list[i].bNameMatched = true;
            }
        });

    if (bOne)
    {
        const Wanted& item = list[0];
        check.kind = ShownCheck::kOne;
        check.digestHex = Hex(item.pEntry->digest);
        // Independent of the holders: the named file may differ while another file has the digest.
        if (item.bNameSeen && !item.bNameMatched)
            check.differingName = wanted.Name(*item.pEntry);
        return check;
    }

    check.kind = ShownCheck::kMany;
    for (const Wanted& item : list)
    {
        bool bDiffers = false;
        // If a.zip is wanted and only b.zip has its digest, this matches while no a.zip was shown;
        // once an a.zip with another digest was shown, it differs.
        if (item.bNameMatched || (!item.bNameSeen && item.bDigestSeen))
        {
            ++check.nMatched;
            continue;
        }
        if (item.bNameSeen)
        {
            bDiffers = true;
            ++check.nDiffer;
        }
        else
        {
            ++check.nNotFound;
        }
        // Only the list is capped, the counts above are not.
        if (check.failures.size() < kListedFailures)
        {
            std::string_view name = wanted.Name(*item.pEntry);
            check.failures.push_back(
                {name.empty() ? Hex(item.pEntry->digest) : std::string(name), bDiffers});
        }
    }
    return check;
}

std::string ShownCheckText(const ShownCheck& check, const NameText& names)
{
    std::string text;
    switch (check.kind)
    {
    case ShownCheck::kNothingWanted:
        return kNothingWantedText;
    case ShownCheck::kNothingShown:
        return kNothingShownText;
    case ShownCheck::kOne:
        if (check.nHolders == 0)
        {
            text = kNotFoundText;
            text += "\r\n";
            text += check.digestHex;
        }
        else
        {
            text = kFoundText;
            for (const std::string& holder : check.holders)
                text += "\r\n" + names.utf8ToDisplay(holder);
            if (check.nHolders > check.holders.size())
                text += "\r\n" + Format(kMoreFormat, check.nHolders - check.holders.size());
        }
        if (!check.differingName.empty())
            text += "\r\n\r\n" + names.utf8ToDisplay(check.differingName) + kDiffersText;
        return text;
    case ShownCheck::kMany:
        break;
    }

    const size_t nFailed = check.nDiffer + check.nNotFound;
    if (nFailed == 0)
        return Format(kAllMatchedFormat, check.nMatched);
    text = Format(kCountsFormat, check.nMatched, check.nDiffer, check.nNotFound);
    text += "\r\n\r\n";
    text += kFailuresText;
    for (const ShownCheck::Failure& failure : check.failures)
    {
        text += "\r\n";
        text += failure.bDiffers ? kDiffersMark : kNotFoundMark;
        text += names.utf8ToDisplay(failure.text);
    }
    // With 5 failed and 3 of them listed, the last line says 2 more.
    if (nFailed > check.failures.size())
        text += "\r\n" + Format(kMoreFormat, nFailed - check.failures.size());
    return text;
}
