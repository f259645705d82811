#include "hashing/check_list.h"

#include <algorithm>
#include <vector>

namespace
{
bool IsSeparator(char c, PathStyle style)
{
    return c == '/' || (style.bBackslashSeparates && c == '\\');
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How long the part is that ".." never climbs above: "/", "C:\", "\\server\share\".
size_t RootLength(std::string_view path, PathStyle style)
{
    if (!style.bBackslashSeparates)
        return !path.empty() && path[0] == '/' ? 1 : 0;
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2], style))
        return 3;
    if (path.size() >= 2 && IsSeparator(path[0], style) && IsSeparator(path[1], style))
    {
        // The server and the share are the root.
        size_t i = 2;
        for (int nParts = 0; i < path.size() && nParts < 2; ++i)
        {
            if (IsSeparator(path[i], style))
                ++nParts;
        }
        return i;
    }
    return !path.empty() && IsSeparator(path[0], style) ? 1 : 0;
}
} // namespace

std::string ResolveListedName(std::string_view folder, std::string_view name, PathStyle style)
{
    std::string joined;
    const size_t nNameRoot = RootLength(name, style);
    if (nNameRoot > 1 || (nNameRoot == 1 && !style.bBackslashSeparates))
    {
        joined = name;
    }
    else if (nNameRoot == 1)
    {
        // "\dir\file" on Windows: the root of the folder's drive.
        joined = folder.substr(0, RootLength(folder, style));
        joined += name.substr(1);
    }
    else
    {
        joined = folder;
        if (!joined.empty() && !IsSeparator(joined.back(), style))
            joined += '/';
        joined += name;
    }

    const char cSeparator = style.bBackslashSeparates ? '\\' : '/';
    const size_t nRoot = RootLength(joined, style);
    std::string path = joined.substr(0, nRoot);
    for (char& c : path)
    {
        if (IsSeparator(c, style))
            c = cSeparator;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = std::string_view(joined).substr(nRoot);
    while (!rest.empty())
    {
        size_t nEnd = 0;
        while (nEnd < rest.size() && !IsSeparator(rest[nEnd], style))
            ++nEnd;
        std::string_view part = rest.substr(0, nEnd);
        rest.remove_prefix(nEnd < rest.size() ? nEnd + 1 : nEnd);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            path += cSeparator;
        path += parts[i];
    }
    return path;
}

namespace
{
std::vector<ChecksumList> OneBlock(ChecksumList list)
{
    std::vector<ChecksumList> blocks;
    blocks.push_back(std::move(list));
    return blocks;
}

// The walk and the check.
constexpr int kReaders = 2;
} // namespace

CCheckList::CCheckList(std::vector<ChecksumList> blocks, std::string_view checksumFile,
                       std::function<std::string(std::string_view)> utf8ToStored, NameText names,
                       PathStyle style)
    : m_blocks(std::move(blocks)), m_pReaders(new std::atomic<int>[m_blocks.size()]),
      m_fnUtf8ToStored(std::move(utf8ToStored)), m_names(std::move(names)), m_style(style)
{
    for (size_t i = 0; i < m_blocks.size(); ++i)
    {
        m_pReaders[i] = kReaders;
        m_nSize += m_blocks[i].entries.size();
    }
    if (!m_blocks.empty())
    {
        m_nPerBlock = std::max<size_t>(m_blocks[0].entries.size(), 1);
        m_nUnreadable = m_blocks.back().nUnreadable;
        m_unreadableLines = m_blocks.back().unreadableLines;
    }
    size_t nEnd = checksumFile.size();
    while (nEnd > 0 && !IsSeparator(checksumFile[nEnd - 1], style))
        --nEnd;
    m_folder = checksumFile.substr(0, nEnd);
}

CCheckList::CCheckList(ChecksumList list, std::string_view checksumFile,
                       std::function<std::string(std::string_view)> utf8ToStored, NameText names,
                       PathStyle style)
    : CCheckList(OneBlock(std::move(list)), checksumFile, std::move(utf8ToStored), std::move(names),
                 style)
{
}

void CCheckList::PassBefore(size_t i, size_t& nPassed) const
{
    for (; nPassed < i / m_nPerBlock; ++nPassed)
    {
        // The last reader past a block lets it go; the other has done with it.
        // Moved out, not assigned over: a string assigned an empty one keeps
        // its buffer.
        if (m_pReaders[nPassed].fetch_sub(1, std::memory_order_acq_rel) == 1)
            ChecksumList gone = std::move(m_blocks[nPassed]);
    }
}

std::string CCheckList::Path(size_t i) const
{
    return m_fnUtf8ToStored(ResolveListedName(m_folder, Name(i), m_style));
}

std::string CCheckList::DisplayPath(size_t i) const
{
    return m_names.utf8ToDisplay(ResolveListedName(m_folder, Name(i), m_style));
}
