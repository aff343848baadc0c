// SPDX-License-Identifier: GPL-3.0-or-later
// The display's style, on Linux and under wine: the font size that shows a
// whole text in the box, whatever the hinting does to each size's width,
// and the judgements' colours.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "display_style.h"

namespace movra::dialog {
namespace {

struct FitCase {
  const char* name;
  int size;
  double room;
  double (*widthAt)(int size);
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Widths of a reading's characters in a bold Arial-like font: digits of
// 0.556 em and a point of 0.278 em, each advance rounded to whole pixels as
// GDI does (so the width moves in steps of the character count), or kept
// fractional as Qt's layout does; the em a cell's 0.87.
double Hinted(int size, int digits, int points) {
  const double em = size * 0.87;
  return digits * std::round(0.556 * em) + points * std::round(0.278 * em);
}

const FitCase kFits[] = {
    {"a reading that fits keeps the size", 60, 241, [](int s) { return Hinted(s, 7, 1); }},
    {"the widest count at 0.001 at 150 %", 90, 241, [](int s) { return Hinted(s, 11, 1) + std::round(0.333 * s); }},
    {"16777215.000000 at 100 %", 60, 168, [](int s) { return Hinted(s, 14, 1); }},
    {"fractional advances", 78, 200, [](int s) { return s * 0.87 * (12 * 0.556 + 0.278); }},
    // Steps far from proportional: the first estimate overshoots.
    {"a width that jumps at small sizes", 60, 100, [](int s) { return s < 20 ? 4.0 * s : 10.0 * s; }},
    {"a text wider than any size holds", 60, 50, [](int s) { return 100.0 + s; }},
    {"a width exactly the room", 60, 180, [](int s) { return 3.0 * s; }},
};

class FittingFontSizeTest : public testing::TestWithParam<FitCase> {};

// The largest size, up to the given one, whose width fits the room: by
// trying every size.
int LargestFitting(const FitCase& c) {
  for (int s = c.size; s > 1; --s)
    if (c.widthAt(s) <= c.room) return s;
  return 1;
}

TEST_P(FittingFontSizeTest, IsTheLargestSizeAtWhichTheWholeTextFits) {
  const FitCase& c = GetParam();
  int measured = 0;
  const int size = FittingFontSize(c.size, c.room, [&](int s) {
    ++measured;
    EXPECT_GE(s, 1);
    EXPECT_LE(s, c.size);
    return c.widthAt(s);
  });
  EXPECT_EQ(size, LargestFitting(c));
  EXPECT_TRUE(size == 1 || c.widthAt(size) <= c.room);
  // A font is made for each size asked: a handful, not one per size.
  EXPECT_LE(measured, 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, FittingFontSizeTest, testing::ValuesIn(kFits));

TEST(DisplayStyle, ALineBreaksBeforeTheCharacterThatWouldPassTheRoom) {
  using Breaks = std::vector<std::size_t>;
  const double tens[] = {10, 10, 10, 10, 10, 10, 10};
  EXPECT_EQ(LineBreaks(tens, 70), Breaks{}) << "all on one line";
  EXPECT_EQ(LineBreaks(tens, 69.5), (Breaks{6}));
  EXPECT_EQ(LineBreaks(tens, 30), (Breaks{3, 6}));
  EXPECT_EQ(LineBreaks(tens, 5), (Breaks{1, 2, 3, 4, 5, 6})) << "a character wider than the room has its own line";
  const double mixed[] = {12, 12, 5, 12, 12, 12};  // "88.888"
  EXPECT_EQ(LineBreaks(mixed, 29), (Breaks{3, 5})) << "88. 88 8";
  EXPECT_EQ(LineBreaks(mixed, 28.9), (Breaks{2, 4})) << "88 .8 88";
  EXPECT_EQ(LineBreaks(std::span<const double>(), 10), Breaks{});
}

TEST(DisplayStyle, EachJudgementHasItsOwnColourAndNoneTheViewsTextColour) {
  EXPECT_EQ(JudgementColour(DisplayJudgement::None), std::nullopt);
  EXPECT_EQ(JudgementColour(DisplayJudgement::Within), kWithinColour);
  EXPECT_EQ(JudgementColour(DisplayJudgement::Outside), kOutsideColour);
  EXPECT_EQ(JudgementColour(DisplayJudgement::Stale), kStaleColour);
  EXPECT_NE(kWithinColour, kOutsideColour);
  EXPECT_NE(kWithinColour, kStaleColour);
  EXPECT_NE(kOutsideColour, kStaleColour);
  EXPECT_TRUE(kStaleColour.red == kStaleColour.green && kStaleColour.green == kStaleColour.blue)
      << "grey: no judgement's hue";
}

}  // namespace
}  // namespace movra::dialog
