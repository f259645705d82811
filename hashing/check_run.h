// A check job under way, on the worker's side: which listed file the window is
// being told of, and what each came to. The window is told of the files in the
// list's order, one after another, whichever walk read them, so counting the
// files it has begun is enough to know which entry a digest belongs to.
//
// Worker thread only.
#pragma once

#include "hashing/check_list.h"
#include "hashing/check_tally.h"

#include <memory>
#include <string>

class CCheckRun
{
public:
    explicit CCheckRun(std::shared_ptr<const CCheckList> pList);

    // The window is told of the next listed file from now on.
    void NextFile();
    // It could not be had: missing, a folder, or it failed to open or read.
    void Failed(int nError);
    // Its digest came; false when it is not the one listed.
    bool Hashed(const unsigned char digest[16]);

    // The closing box's text, in the narrow code page.
    std::string Text() const;
    const CCheckTally& Tally() const { return m_tally; }

private:
    std::shared_ptr<const CCheckList> m_pList;
    CCheckTally m_tally;
    size_t m_iFile = 0;   // the entry being told of, from 1; 0 before the first
    size_t m_nPassed = 0; // blocks of the list passed
};
