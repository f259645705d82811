// The walk of one queued path, one step at a time: every file of the path, in the
// order the platform lists them, each sub-folder walked to its end before its
// parent's next entry, and every folder that could not be listed for a reason the
// user should hear of. A path or folder that names nothing a walk lists, or may
// not be entered, is passed over in silence.
//
// A check's walk goes down a list of files instead (hashing/check_list.h): one
// step for each listed file, in the list's order, and every one that cannot be
// had is reported, a missing one too, and a folder, which is no listed file.
//
// The walk keeps one search per folder level on the heap, so depth costs no
// stack. It belongs to one thread, as its searches do (framework/file_find.h);
// so do the entries it keeps for later.
#pragma once

#include "framework/file_find.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCheckList;

class CWalkAhead
{
public:
    enum Step
    {
        kFile,     // Current() has a file as its current entry
        kUnlisted, // UnlistedPath() could not be listed: UnlistedError()
        kEnd,      // nothing follows
    };

    CWalkAhead() = default;
    CWalkAhead(const CWalkAhead&) = delete;
    CWalkAhead& operator=(const CWalkAhead&) = delete;

    // Starts over on pszPath: a file, or a folder to walk.
    void Start(const char* pszPath);
    // Starts over on the files pList names, which outlives the walk.
    void Start(const CCheckList* pList);
    // The next file or unlisted folder.
    Step Next();
    // After kUnlisted: the next Next tries that listing again instead of moving
    // on, once whatever held the descriptors it lacked has let them go.
    void RetryListing();

    // After kFile, until the next call: the search whose current entry the file is.
    const CFileFind& Current() const { return m_levels.back()->search; }
    // After kFile: which listing the file is of, numbered from 1 in the order listed.
    uint64_t CurrentListing() const { return m_levels.back()->nListing; }
    // After kUnlisted, until the next call.
    const char* UnlistedPath() const { return m_unlistedPath.c_str(); }
    int UnlistedError() const { return m_nUnlistedError; }

private:
    struct Level
    {
        CFileFind search;
        BOOL bMore = TRUE; // entries follow the current one
        uint64_t nListing = 0;
    };
    // A new level, with the next listing's number.
    std::unique_ptr<Level> NewLevel();

    // Lists the queued path, or the folder that the deepest level has current;
    // kFile when it is listed, or passed over in silence.
    Step List();
    // The next listed file of a check.
    Step NextListed();
    // Makes path the current entry of its folder's listing, listing the folder
    // unless it is the one listed last; false when it is not met further on.
    bool FindInListing(const std::string& path);

    std::vector<std::unique_ptr<Level>> m_levels;
    uint64_t m_nListings = 0;
    std::string m_start;
    bool m_bStarted = false; // the queued path has been listed
    bool m_bRetry = false;   // the last unlisted folder is to be tried again
    std::string m_unlistedPath;
    int m_nUnlistedError = 0;
    const CCheckList* m_pList = nullptr;
    size_t m_iListed = 0; // the list's next entry
    size_t m_nPassed = 0; // blocks of the list passed (CCheckList::PassBefore)
    // A check's levels: the listing of the folder of the files last listed, and
    // after it a file looked up on its own (m_bSingle), dropped at the next step.
    std::string m_listedFolder;
    bool m_bListing = false;
    bool m_bSingle = false;
};
