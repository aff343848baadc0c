// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's repaint boxes, on Linux and under wine: every pixel either
// line fills lies in one of them, none overlaps another, and a moving line
// needs a fraction of the box of both lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "line_quads.h"

namespace movra::dialog {
namespace {

constexpr int kWidth = 300, kHeight = 120;
constexpr PixelBox kPlot{20, 10, 280, 110};

struct Line {
  std::vector<double> x, y;
};

// n points from the plot's left to its right.
Line Across(int n, double (*height)(int)) {
  Line line;
  for (int i = 0; i < n; ++i) {
    line.x.push_back(kPlot.left + (kPlot.right - kPlot.left) * i / (n - 1.0));
    line.y.push_back(height(i));
  }
  return line;
}

std::vector<LineQuad> Quads(const Line& line) {
  std::vector<LineQuad> quads(line.x.size());
  quads.resize(PolylineQuads(line.x.data(), line.y.data(), line.x.size(), 5.0, kPlot, quads.data()));
  return quads;
}

struct Case {
  const char* name;
  Line before, now;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LineBandsTest : public testing::TestWithParam<Case> {};

TEST_P(LineBandsTest, HoldEveryPixelOfBothLinesOnceAndOnlyWithinThePlot) {
  const std::vector<LineQuad> before = Quads(GetParam().before), now = Quads(GetParam().now);
  std::array<PixelBox, 12> bands;
  const std::size_t count = LineBands(before, now, kPlot, bands);
  ASSERT_LE(count, bands.size());

  std::vector<int> cover(kWidth * kHeight, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const PixelBox& b = bands[i];
    EXPECT_TRUE(b.left >= kPlot.left && b.right <= kPlot.right && b.top >= kPlot.top && b.bottom <= kPlot.bottom &&
                b.left < b.right && b.top < b.bottom)
        << "box " << i << ": " << b.left << "," << b.top << " to " << b.right << "," << b.bottom;
    for (int row = b.top; row < b.bottom; ++row)
      for (int col = b.left; col < b.right; ++col) ++cover[static_cast<std::size_t>(row * kWidth + col)];
  }
  EXPECT_LE(*std::max_element(cover.begin(), cover.end()), 1) << "two boxes overlap";

  // Both lines drawn, then the frame (zeros) put back over the boxes:
  // nothing of either line may stay.
  std::vector<std::uint32_t> pixels(kWidth * kHeight, 0u);
  const std::vector<std::uint32_t> frame(pixels.size(), 0u);
  FillQuads(pixels.data(), kWidth, kPlot, before, 1u);
  FillQuads(pixels.data(), kWidth, kPlot, now, 2u);
  CopyBoxes(pixels.data(), frame.data(), kWidth, std::span<const PixelBox>(bands.data(), count));
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<std::ptrdiff_t>(pixels.size()))
      << "a pixel of a line lies outside every box";
}

double Wave(int i) { return 60.0 + 40.0 * std::sin(i / 8.0); }
double WaveOneOn(int i) { return Wave(i + 1); }
double Flat(int) { return 60.0; }
double Spikes(int i) { return i % 2 ? -1e9 : 1e9; }  // far beyond the plot, both ways
double Off(int) { return 500.0; }

INSTANTIATE_TEST_SUITE_P(
    Lines, LineBandsTest,
    testing::Values(Case{"a wave moved on by a point", Across(50, Wave), Across(50, WaveOneOn)},
                    Case{"a flat line, the first one", {}, Across(50, Flat)},
                    Case{"a line that grows from two points", Across(2, Flat), Across(50, Wave)},
                    Case{"spikes beyond the top and the bottom", Across(50, Wave), Across(50, Spikes)},
                    Case{"a line gone below the plot", Across(50, Wave), Across(50, Off)}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

TEST(LineBands, AMovingWaveNeedsAFractionOfTheBoxOfBothLines) {
  const std::vector<LineQuad> before = Quads(Across(50, Wave)), now = Quads(Across(50, WaveOneOn));
  std::array<PixelBox, 12> bands;
  const std::size_t count = LineBands(before, now, kPlot, bands);
  long area = 0;
  PixelBox whole{kPlot.right, kPlot.bottom, kPlot.left, kPlot.top};
  for (std::size_t i = 0; i < count; ++i) {
    const PixelBox& b = bands[i];
    area += static_cast<long>(b.right - b.left) * (b.bottom - b.top);
    whole.left = std::min(whole.left, b.left), whole.right = std::max(whole.right, b.right);
    whole.top = std::min(whole.top, b.top), whole.bottom = std::max(whole.bottom, b.bottom);
  }
  const long box = static_cast<long>(whole.right - whole.left) * (whole.bottom - whole.top);
  EXPECT_LT(area * 2, box) << area << " of " << box << " pixels";
}

// A reading as far off as a calibration can put it (1e300, or a pixel
// position past what a double holds) draws as one far beyond the plot
// does: cut at its edge.
TEST(PolylineQuads, PointsPastWhatPixelsHoldAreCutAsFarOnesAre) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> far = {0.0, 1e300, -1e308, inf, -inf, 1e300, 60.0};
  for (const double beyond : far) {
    Line line = Across(7, Wave), reference = line;
    line.y[3] = beyond;
    reference.y[3] = beyond > 60.0 ? 1e9 : -1e9;
    if (beyond == 0.0 || beyond == 60.0) reference.y[3] = beyond;
    const std::vector<LineQuad> quads = Quads(line);
    ASSERT_EQ(quads.size(), Quads(reference).size()) << beyond;
    for (const LineQuad& q : quads)
      for (const PixelPoint& p : q) {
        EXPECT_TRUE(p.x >= kPlot.left - 10 && p.x <= kPlot.right + 10 && p.y >= kPlot.top - 10 &&
                    p.y <= kPlot.bottom + 10)
            << beyond << ": a corner at " << p.x << ", " << p.y;
      }
    std::vector<std::uint32_t> drawn(kWidth * kHeight, 0u), expected(drawn.size(), 0u);
    FillQuads(drawn.data(), kWidth, kPlot, quads, 1u);
    FillQuads(expected.data(), kWidth, kPlot, Quads(reference), 1u);
    EXPECT_EQ(drawn, expected) << beyond;
  }
}

TEST(LineBands, NoLineOrNoPlotGivesNoBox) {
  std::array<PixelBox, 12> bands;
  EXPECT_EQ(LineBands({}, {}, kPlot, bands), 0u);
  const std::vector<LineQuad> now = Quads(Across(50, Wave));
  EXPECT_EQ(LineBands({}, now, PixelBox{20, 10, 20, 110}, bands), 0u);
}

}  // namespace
}  // namespace movra::dialog
