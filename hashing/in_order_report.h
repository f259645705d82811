// Tells the window of the walk's items strictly in walk order, with exactly the
// operations of the walk that hashes one file at a time, however far ahead the
// reading and hashing have got: the current-file field names the item whose
// result comes next; the progress bar's range comes once the file's first chunk
// is in, and its positions as the file's chunks are hashed, so a file hashed in
// the background shows them all when its turn comes; an error box comes in the
// item's place, and the worker waits for its answer as before.
//
// Worker thread only.
#pragma once

#include "hashing/file_report.h"
#include "hashing/walk_item.h"

#include <atomic>
#include <deque>

class CInOrderReport
{
public:
    CInOrderReport(CFileReport& report, const std::atomic<bool>& bAbandoned);

    // Shows all it can of the items from the first on; returns how many it has
    // shown in full, which the caller then drops from the front.
    size_t ShowInOrder(std::deque<WalkItem>& items);

private:
    // Shows what it can of one item; true when that was all of it.
    bool ShowItem(WalkItem& item);

    CFileReport& m_report;
    const std::atomic<bool>& m_bAbandoned;
};
