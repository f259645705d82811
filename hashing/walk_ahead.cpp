#include "hashing/walk_ahead.h"

#include "hashing/check_list.h"

#include <cerrno>

namespace
{

// The search failed because the path names nothing that a walk lists, or may not
// be entered: as for a path that names nothing, nothing is shown. Anything else
// (no descriptor or memory to be had, a failing disk) would lose the entries
// unseen.
bool NamesNothingReachable(int nError)
{
    return nError == ENOENT || nError == ENOTDIR || nError == EACCES || nError == EPERM ||
           nError == ELOOP || nError == ENAMETOOLONG;
}

} // namespace

void CWalkAhead::Start(const char* pszPath)
{
    m_levels.clear();
    m_start = pszPath;
    m_bStarted = false;
    m_bRetry = false;
    m_pList = nullptr;
}

void CWalkAhead::Start(const CCheckList* pList)
{
    Start("");
    m_pList = pList;
    m_iListed = 0;
}

CWalkAhead::Step CWalkAhead::NextListed()
{
    if (m_bRetry)
        --m_iListed;
    m_bRetry = false;
    m_levels.clear();
    if (m_iListed == m_pList->Size())
        return kEnd;
    m_unlistedPath = m_pList->Path(m_iListed++);
    auto pLevel = std::make_unique<Level>();
    if (!pLevel->search.FindFile(m_unlistedPath.c_str()))
    {
        // Reached by nothing is, for a check, missing.
        m_nUnlistedError = errno != 0 ? errno : ENOENT;
        return kUnlisted;
    }
    pLevel->bMore = pLevel->search.FindNextFile();
    if (pLevel->search.IsDirectory())
    {
        m_nUnlistedError = EISDIR;
        return kUnlisted;
    }
    m_levels.push_back(std::move(pLevel));
    return kFile;
}

void CWalkAhead::RetryListing()
{
    m_bRetry = true;
}

CWalkAhead::Step CWalkAhead::List()
{
    auto pLevel = std::make_unique<Level>();
    BOOL bListed;
    if (!m_bStarted)
    {
        const char* pszPath = m_start.c_str();
        bListed = IsFolder(pszPath) ? pLevel->search.FindEntries(pszPath)
                                    : pLevel->search.FindFile(pszPath);
    }
    else
        bListed = pLevel->search.FindEntries(m_levels.back()->search);
    if (bListed)
    {
        m_bStarted = true;
        m_levels.push_back(std::move(pLevel));
        return kFile;
    }
    int nError = errno;
    if (NamesNothingReachable(nError))
    {
        m_bStarted = true;
        return kFile;
    }
    m_unlistedPath = m_bStarted ? m_levels.back()->search.GetFilePath() : m_start.c_str();
    m_nUnlistedError = nError;
    return kUnlisted;
}

CWalkAhead::Step CWalkAhead::Next()
{
    if (m_pList)
        return NextListed();
    // Unless it is tried again, an unlisted top path ends the walk, and an
    // unlisted sub-folder is left behind with its parent's next entry.
    bool bRetry = m_bRetry;
    m_bRetry = false;
    if (!m_bStarted)
    {
        if (!bRetry && !m_unlistedPath.empty())
            return kEnd;
        if (List() == kUnlisted)
            return kUnlisted;
    }
    else if (bRetry && List() == kUnlisted)
        return kUnlisted;
    m_unlistedPath.clear();

    while (!m_levels.empty())
    {
        Level& level = *m_levels.back();
        if (!level.bMore)
        {
            m_levels.pop_back();
            continue;
        }
        level.bMore = level.search.FindNextFile();
        if (level.search.IsDots())
            continue;
        if (level.search.IsDirectory())
        {
            if (List() == kUnlisted)
                return kUnlisted;
            continue;
        }
        return kFile;
    }
    return kEnd;
}
