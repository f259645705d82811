// The order the reading side counts on: files are laned in the order opened, and
// one whose hashing ended before it had a lane still takes its turn.
#include "hashing/lane_hasher.h"

#include <gtest/gtest.h>

#include <deque>

TEST(LaneHasherTest, AFileEndedBeforeItsLaneCountsOnceTheFilesBeforeItAre)
{
    CLaneHasher hasher;
    const int nLanes = hasher.Lanes();
    std::deque<WalkItem> items(static_cast<size_t>(nLanes) + 1);

    hasher.Add(nullptr);
    hasher.AssignLanes();
    EXPECT_EQ(hasher.Laned(), 1u) << "nothing before it";

    for (int i = 0; i < nLanes; ++i)
        hasher.Add(&items[static_cast<size_t>(i)]);
    hasher.Add(nullptr);
    hasher.Add(&items.back());
    hasher.AssignLanes();
    // Every lane taken: the ended one after them counts, the file after it waits.
    EXPECT_EQ(hasher.Laned(), static_cast<uint64_t>(nLanes) + 2);
    EXPECT_EQ(items.back().iLane, -1);

    // An empty file's end frees its lane for the one waiting.
    items.front().pieces.push_back({nullptr, 0, true});
    items.front().bReadToEnd = true;
    std::vector<unsigned char*> done;
    uint64_t nFilesDone = 0;
    hasher.Hash(done, nFilesDone);
    EXPECT_EQ(nFilesDone, 1u);
    EXPECT_EQ(hasher.Laned(), static_cast<uint64_t>(nLanes) + 3);
    EXPECT_GE(items.back().iLane, 0);
}
