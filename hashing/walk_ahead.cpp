#include "hashing/walk_ahead.h"

#include "hashing/check_list.h"

#include <cerrno>
#include <cstring>

namespace
{

#ifdef _WIN32
const char kSeparators[] = "\\/";
#else
const char kSeparators[] = "/";
#endif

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

std::unique_ptr<CWalkAhead::Level> CWalkAhead::NewLevel()
{
    auto pLevel = std::make_unique<Level>();
    pLevel->nListing = ++m_nListings;
    return pLevel;
}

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
    m_nPassed = 0;
    m_bListing = false;
    m_bSingle = false;
    m_listedFolder.clear();
}

bool CWalkAhead::FindInListing(const std::string& path)
{
    // A marked path is looked up whole.
    const size_t nSlash =
        path.empty() || path[0] == '|' ? std::string::npos : path.find_last_of(kSeparators);
    if (nSlash == std::string::npos || nSlash + 1 == path.size())
        return false;
    std::string folder = path.substr(0, nSlash + 1);
    if (!m_bListing || folder != m_listedFolder)
    {
        m_levels.clear();
        m_levels.push_back(NewLevel());
        m_listedFolder = folder;
        // "/" and "C:" keep their separator; other folders are named without it.
        if (nSlash > 0 && folder[nSlash - 1] != ':')
            folder.pop_back();
        m_bListing = m_levels.back()->search.FindEntries(folder.c_str());
        if (!m_bListing)
        {
            m_levels.clear();
            m_listedFolder.clear();
            return false;
        }
    }
    Level& listing = *m_levels.back();
    const char* pszName = path.c_str() + nSlash + 1;
    while (listing.bMore)
    {
        listing.bMore = listing.search.FindNextFile();
        if (strcmp(listing.search.GetFileName(), pszName) == 0)
            return !listing.search.IsDirectory();
    }
    return false;
}

CWalkAhead::Step CWalkAhead::NextListed()
{
    if (m_bRetry)
        --m_iListed;
    m_bRetry = false;
    if (m_bSingle)
        m_levels.pop_back();
    m_bSingle = false;
    if (m_iListed == m_pList->Size())
    {
        m_levels.clear();
        return kEnd;
    }
    // Only the entry taken now may be taken again (RetryListing).
    m_pList->PassBefore(m_iListed, m_nPassed);
    const std::string path = m_pList->Path(m_iListed++);
    // A checksum file lists a folder's files together, mostly in the order its
    // listing has them (a drop's results saved do): the folder is listed once
    // and its entries taken as they come, which costs a third of looking each
    // file up on its own. A name not met further on is looked up on its own.
    if (FindInListing(path))
        return kFile;
    auto pLevel = NewLevel();
    if (!pLevel->search.FindFile(path.c_str()))
    {
        // Reached by nothing is, for a check, missing.
        m_nUnlistedError = errno != 0 ? errno : ENOENT;
        m_unlistedPath = m_pList->DisplayPath(m_iListed - 1);
        return kUnlisted;
    }
    pLevel->bMore = pLevel->search.FindNextFile();
    if (pLevel->search.IsDirectory())
    {
        m_nUnlistedError = EISDIR;
        m_unlistedPath = m_pList->DisplayPath(m_iListed - 1);
        return kUnlisted;
    }
    m_levels.push_back(std::move(pLevel));
    m_bSingle = true;
    return kFile;
}

void CWalkAhead::RetryListing()
{
    m_bRetry = true;
}

CWalkAhead::Step CWalkAhead::List()
{
    auto pLevel = NewLevel();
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
