// The hashing side's lanes: every opened file is given a lane of the MD5 lane
// engine (digest/md5_lanes.h) in the order the files were opened, and each lane
// is fed its file's pieces as they come, so that up to the engine's lane count
// of files are hashed side by side.
//
// Files get lanes in the order they were opened, so the files given one so far
// are the first so many opened; only these are read, so every buffer holds a
// piece of a file in a lane and comes back once the piece is hashed. Worker
// thread only; the items are the caller's, and must stay where they are until
// their hashing has ended.
#pragma once

#include "digest/md5_lanes.h"
#include "hashing/walk_item.h"

#include <cstdint>
#include <deque>
#include <vector>

class CLaneHasher
{
public:
    CLaneHasher();
    int Lanes() const { return Md5LanesCount(&m_lanes); }

    // An opened file, to be hashed once a lane is free; or null for one whose
    // hashing ended before it had a lane, which keeps its place in the order
    // opened and counts as laned once the files before it are.
    void Add(WalkItem* pItem);
    // Gives free lanes to the files waiting, in the order opened.
    void AssignLanes();
    // Feeds every lane that has a piece, and hashes until one piece is used up.
    // Buffers done with go to done, and files whose hashing has ended are
    // counted in nFilesDone. False when no lane had anything to hash.
    bool Hash(std::vector<unsigned char*>& done, uint64_t& nFilesDone);
    // Files given a lane so far.
    uint64_t Laned() const { return m_nLaned; }
    // Every buffer still held, for a job that is dropped.
    void Drop(std::vector<unsigned char*>& done);

private:
    void End(int iLane, uint64_t& nFilesDone);

    Md5Lanes m_lanes;
    WalkItem* m_pLaneItem[kMd5LanesMax] = {};
    WalkItem::Piece m_fed[kMd5LanesMax] = {};
    bool m_bFed[kMd5LanesMax] = {};
    std::deque<WalkItem*> m_waiting; // opened, no lane yet
    uint64_t m_nLaned = 0;
};
