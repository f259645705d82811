#include "ui/anchor_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
struct Case
{
    const char* name;
    RECT rcBase;
    float fXRatio;
    float fYRatio;
    int nAnchor;
    int dw;
    int dh;
    CAnchorLayout::Placement expected;
};

void PrintTo(const Case& c, std::ostream* pOut)
{
    *pOut << c.name;
}

// The main window's client area as laid out from its template, and the
// rectangles its seven registered controls start from.
const int kClientWidth = 640;
const int kClientHeight = 380;
const RECT kResult = {11, 86, 620, 346};
const RECT kProgress = {11, 62, 620, 73};
const RECT kCurrentFile = {92, 33, 557, 57};
const RECT kCopy = {441, 348, 526, 376};
const RECT kExit = {534, 348, 620, 376};
const RECT kGameLabel = {564, 47, 620, 60};
const RECT kGameIcon = {572, 10, 604, 42};

const Case kCases[] = {
    // Unchanged client area: every anchor leaves the rectangle as it was.
    {"SameSizeTopLeft", {10, 20, 110, 60}, 1.0f, 1.0f, ANCHOR_TOP_LEFT, 0, 0, {10, 20, 100, 40}},
    {"SameSizeBottomLeft",
     {10, 20, 110, 60},
     1.0f,
     1.0f,
     ANCHOR_BOTTOM_LEFT,
     0,
     0,
     {10, 20, 100, 40}},
    {"SameSizeTopRight", {10, 20, 110, 60}, 0.5f, 0.5f, ANCHOR_TOP_RIGHT, 0, 0, {10, 20, 100, 40}},
    {"SameSizeBottomRight",
     {10, 20, 110, 60},
     0.0f,
     0.0f,
     ANCHOR_BOTTOM_RIGHT,
     0,
     0,
     {10, 20, 100, 40}},

    // The main window grown by 100 x 50, with its own registrations.
    {"ResultPaneGrows", kResult, 1.0f, 1.0f, ANCHOR_BOTTOM_LEFT, 100, 50, {11, 86, 709, 310}},
    {"ProgressWidens", kProgress, 1.0f, 0.0f, ANCHOR_TOP_LEFT, 100, 50, {11, 62, 709, 11}},
    {"CurrentFileWidensInPlace",
     kCurrentFile,
     1.0f,
     0.0f,
     ANCHOR_TOP_RIGHT,
     100,
     50,
     {92, 33, 565, 24}},
    {"CopyMoves", kCopy, 0.0f, 0.0f, ANCHOR_BOTTOM_RIGHT, 100, 50, {541, 398, 85, 28}},
    {"ExitMoves", kExit, 0.0f, 0.0f, ANCHOR_BOTTOM_RIGHT, 100, 50, {634, 398, 86, 28}},
    {"GameLabelMovesRight", kGameLabel, 0.0f, 0.0f, ANCHOR_TOP_RIGHT, 100, 50, {664, 47, 56, 13}},
    {"GameIconMovesRight", kGameIcon, 0.0f, 0.0f, ANCHOR_TOP_RIGHT, 100, 50, {672, 10, 32, 32}},

    // Half of an odd change: the fraction is cut off, never rounded, and the
    // right or bottom edge follows the cut size.
    {"HalfOfThreeMore",
     {10, 20, 110, 40},
     0.5f,
     0.5f,
     ANCHOR_BOTTOM_RIGHT,
     3,
     3,
     {12, 22, 101, 21}},
    {"HalfOfThreeLess",
     {10, 20, 110, 40},
     0.5f,
     0.5f,
     ANCHOR_BOTTOM_RIGHT,
     -3,
     -3,
     {9, 19, 98, 18}},
    // -0.5 truncates toward zero: 0, where rounding or flooring gives -1.
    {"MinusHalfIsZero", {10, 20, 11, 21}, 0.5f, 0.5f, ANCHOR_TOP_LEFT, -3, -3, {10, 20, 0, 0}},

    // Minimised: the client area is 0 x 0, and the sizes go negative as they come.
    {"MinimisedResultPane",
     kResult,
     1.0f,
     1.0f,
     ANCHOR_BOTTOM_LEFT,
     -kClientWidth,
     -kClientHeight,
     {11, 86, -31, -120}},
    {"MinimisedExit",
     kExit,
     0.0f,
     0.0f,
     ANCHOR_BOTTOM_RIGHT,
     -kClientWidth,
     -kClientHeight,
     {-106, -32, 86, 28}},
};

class PlaceItem : public ::testing::TestWithParam<Case>
{
};

TEST_P(PlaceItem, Places)
{
    const Case& c = GetParam();
    const AnchorItem item = {nullptr, c.fXRatio, c.fYRatio, c.rcBase, c.nAnchor};
    const CAnchorLayout::Placement place = CAnchorLayout::PlaceItem(item, c.dw, c.dh);
    EXPECT_EQ(place.x, c.expected.x);
    EXPECT_EQ(place.y, c.expected.y);
    EXPECT_EQ(place.nWidth, c.expected.nWidth);
    EXPECT_EQ(place.nHeight, c.expected.nHeight);
}

INSTANTIATE_TEST_SUITE_P(AnchorLayout, PlaceItem, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& caseInfo)
                         { return std::string(caseInfo.param.name); });
} // namespace
