// SPDX-License-Identifier: GPL-3.0-or-later
#include "next_to_owner.h"

#include <gtest/gtest.h>

namespace movra::dialog {
namespace {

struct PlaceCase {
  const char* name;
  // Edges in the order left, top, right, bottom, not a width and height: {100, 50, 600, 450} is
  // 500 wide and 400 high.
  ScreenRect owner;
  NextToOwner where;
  ScreenPoint at;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PlaceCase's namespace;
// without it a failure shows the parameter as raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class NextToOwnerPlace : public testing::TestWithParam<PlaceCase> {};

// A 1280 × 1000 work area and a window of 300 × 200.
TEST_P(NextToOwnerPlace, ThePlaceBesideTheOwnerKeptInsideTheWorkArea) {
  const PlaceCase& c = GetParam();
  const ScreenRect room{0, 0, 1280, 1000};
  const ScreenPoint at = PlaceNextToOwner(c.owner, 300, 200, c.where, room);
  EXPECT_EQ(at.x, c.at.x);
  EXPECT_EQ(at.y, c.at.y);
}

// Right gives 600 + 8 = 608; Over centres, 350 - 150 = 200. At the edge 1280 + 8 is pulled back to
// 1280 - 300 = 980. Names become test names: unique, letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Places, NextToOwnerPlace,
    testing::Values(PlaceCase{"RightWithRoom", {100, 50, 600, 450}, NextToOwner::Right, {608, 50}},
                    PlaceCase{"BelowWithRoom", {100, 50, 600, 450}, NextToOwner::Below, {100, 458}},
                    PlaceCase{"OverTheMiddle", {100, 50, 600, 450}, NextToOwner::Over, {200, 150}},
                    PlaceCase{"RightAtTheEdgeComesBackOverTheOwner", {900, 50, 1280, 450}, NextToOwner::Right, {980, 50}},
                    PlaceCase{"BelowAtTheBottomComesBackUp", {100, 700, 600, 1000}, NextToOwner::Below, {100, 800}},
                    PlaceCase{"OverAnOwnerPartlyOffTheArea", {-400, -300, 100, 100}, NextToOwner::Over, {0, 0}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(NextToOwner, AWindowLargerThanTheAreaStartsAtItsTopLeftAndOneWithoutAreaStaysBeside) {
  const ScreenRect owner{100, 50, 600, 450};
  // Fitting the right edge would give 1280 - 2000 = -720; the area's left and top win.
  const ScreenPoint large = PlaceNextToOwner(owner, 2000, 1500, NextToOwner::Right, ScreenRect{10, 20, 1280, 1000});
  EXPECT_EQ(large.x, 10);
  EXPECT_EQ(large.y, 20);
  // With no area nothing is clamped.
  const ScreenPoint unknown = PlaceNextToOwner(owner, 300, 200, NextToOwner::Right, std::nullopt);
  EXPECT_EQ(unknown.x, 608);
  EXPECT_EQ(unknown.y, 50);
}

}  // namespace
}  // namespace movra::dialog
