// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the gauge pictures back from their drawn pixels, the same way for
// the Qt view (a grabbed widget) and the Win32 view (a PrintWindow capture):
// bars and marks are found by their colour, with no knowledge of the axes'
// mapping, so that a test holds the drawing to what the numbers say.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "pictures.h"

namespace movra::test {

struct PixelImage {
  int width = 0, height = 0;
  std::function<gauge::Rgb(int x, int y)> at;
};

inline bool Near(gauge::Rgb a, gauge::Rgb b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// How many pixels of the column (or row) have the colour.
inline int ColumnCount(const PixelImage& image, int x, gauge::Rgb colour) {
  int n = 0;
  for (int y = 0; y < image.height; ++y) n += Near(image.at(x, y), colour);
  return n;
}
inline int RowCount(const PixelImage& image, int y, gauge::Rgb colour) {
  int n = 0;
  for (int x = 0; x < image.width; ++x) n += Near(image.at(x, y), colour);
  return n;
}

// A run of neighbouring columns holding the colour, with the box its
// pixels fill.
struct Run {
  int left = 0, right = 0, top = 0, bottom = 0;
  int pixels = 0;
  double centre() const { return (left + right) / 2.0; }
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

// The runs of columns with at least `least` pixels of the colour and at
// most `most` (so that lines across the whole plot are left out), left to
// right.
inline std::vector<Run> ColumnRuns(const PixelImage& image, gauge::Rgb colour, int least, int most) {
  std::vector<Run> runs;
  bool open = false;
  for (int x = 0; x < image.width; ++x) {
    const int n = ColumnCount(image, x, colour);
    if (n < least || n > most) {
      open = false;
      continue;
    }
    int top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y)
      if (Near(image.at(x, y), colour)) top = std::min(top, y), bottom = std::max(bottom, y);
    if (!open) {
      runs.push_back({x, x, top, bottom, 0});
      open = true;
    }
    Run& r = runs.back();
    r.right = x;
    r.top = std::min(r.top, top);
    r.bottom = std::max(r.bottom, bottom);
    r.pixels += n;
  }
  return runs;
}

// Columns (or rows) where the colour runs across at least `least` pixels:
// the lines of the limits, the nominal, the mean.
inline std::vector<int> LineColumns(const PixelImage& image, gauge::Rgb colour, int least) {
  std::vector<int> at;
  for (int x = 0; x < image.width; ++x)
    if (ColumnCount(image, x, colour) >= least) at.push_back(x);
  return at;
}
inline std::vector<int> LineRows(const PixelImage& image, gauge::Rgb colour, int least) {
  std::vector<int> at;
  for (int y = 0; y < image.height; ++y)
    if (RowCount(image, y, colour) >= least) at.push_back(y);
  return at;
}

// A mark: the pixels of the colour connected to each other, with rows
// `skip` left out (the lines crossing the plot in that colour).
struct Blob {
  int left = 0, right = 0, top = 0, bottom = 0;
  int pixels = 0;
  int topHalf = 0, bottomHalf = 0;  // pixels above and below its middle row
  double cx = 0, cy = 0;
};
inline std::vector<Blob> Blobs(const PixelImage& image, gauge::Rgb colour, const std::vector<int>& skipRows = {},
                               int least = 12) {
  const int w = image.width, h = image.height;
  std::vector<char> in(static_cast<std::size_t>(w * h), 0), seen(in.size(), 0);
  for (int y = 0; y < h; ++y) {
    if (std::find(skipRows.begin(), skipRows.end(), y) != skipRows.end()) continue;
    for (int x = 0; x < w; ++x) in[static_cast<std::size_t>(y * w + x)] = Near(image.at(x, y), colour);
  }
  std::vector<Blob> blobs;
  for (int start = 0; start < w * h; ++start) {
    if (!in[static_cast<std::size_t>(start)] || seen[static_cast<std::size_t>(start)]) continue;
    std::vector<int> stack{start}, members;
    seen[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      members.push_back(p);
      const int x = p % w, y = p / w;
      const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
        const auto q = static_cast<std::size_t>(n[1] * w + n[0]);
        if (in[q] && !seen[q]) seen[q] = 1, stack.push_back(n[1] * w + n[0]);
      }
    }
    if (static_cast<int>(members.size()) < least) continue;
    Blob b{w, -1, h, -1, 0, 0, 0, 0, 0};
    for (int p : members) {
      const int x = p % w, y = p / w;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      b.cx += x, b.cy += y;
    }
    b.pixels = static_cast<int>(members.size());
    b.cx /= b.pixels, b.cy /= b.pixels;
    const double middle = (b.top + b.bottom) / 2.0;
    for (int p : members) {
      const double y = p / w;
      if (y < middle) ++b.topHalf;
      else if (y > middle) ++b.bottomHalf;
    }
    blobs.push_back(b);
  }
  std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.cx < b.cx; });
  return blobs;
}

// The known cases both views are held to.
// The band 9.970 to 10.050 in ten bins 0.008 wide, every other one empty,
// readings below and above, the nominal and the mean each in the middle of
// an empty bin (4 and 6), so that no line crosses a bar; no curve, so that
// nothing covers the bars' tops.
inline gauge::HistogramPicture KnownHistogram() {
  gauge::HistogramPicture p;
  const std::uint64_t band[10] = {0, 1, 0, 3, 0, 8, 0, 6, 0, 2};
  p.bins.push_back({9.962, 9.970, 2, gauge::Judgement::Below, true});
  for (int i = 0; i < 10; ++i)
    p.bins.push_back({9.970 + 0.008 * i, 9.970 + 0.008 * (i + 1), band[i], gauge::Judgement::Within, false});
  p.bins.push_back({10.050, 10.058, 4, gauge::Judgement::Above, true});
  p.xMin = 9.962;
  p.xMax = 10.058;
  p.yMax = 10;
  p.lower = 9.970;
  p.upper = 10.050;
  p.nominal = 10.006;
  p.mean = 10.022;
  p.count = 26;
  return p;
}
inline constexpr std::uint64_t kKnownWithin[] = {1, 3, 8, 6, 2};  // bins 1, 3, 5, 7, 9

// Three taken readings: within, above, below, well clear of the limits.
inline gauge::RunChartPicture KnownRunChart() {
  gauge::RunChartPicture c;
  c.points = {{1, 10.012, gauge::Judgement::Within}, {2, 10.10, gauge::Judgement::Above},
              {3, 9.92, gauge::Judgement::Below}};
  c.xMin = 0.5;
  c.xMax = 3.5;
  c.yMin = 9.90;
  c.yMax = 10.12;
  c.lower = 9.970;
  c.upper = 10.050;
  c.nominal = 10.000;
  return c;
}

// Groups of neighbouring values (columns, rows) by their middles.
inline std::vector<double> Groups(const std::vector<int>& at) {
  std::vector<double> middles;
  for (std::size_t i = 0; i < at.size();) {
    std::size_t j = i;
    while (j + 1 < at.size() && at[j + 1] == at[j] + 1) ++j;
    middles.push_back((at[i] + at[j]) / 2.0);
    i = j + 1;
  }
  return middles;
}

// KnownHistogram() as drawn: five blue bars in bins 1, 3, 5, 7 and 9 as
// tall as their counts, evenly spaced; hatched vermilion bars beyond both
// limits as tall as theirs; the limits' lines at the band's edges, the
// nominal's in bin 4, the mean's in bin 6.
inline void ExpectKnownHistogram(const PixelImage& image) {
  const std::vector<Run> bars = ColumnRuns(image, gauge::kWithinColour, 2, image.height);
  ASSERT_EQ(bars.size(), std::size(kKnownWithin)) << "a bar for each bin with readings within";
  const Run& tallest = bars[2];  // 8 readings
  const double unit = tallest.height() / 8.0;  // px a reading
  ASSERT_GT(unit, 3.0) << "a picture too small to tell";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_NEAR(bars[i].height(), unit * static_cast<double>(kKnownWithin[i]), 2.5) << "bar " << i;
    EXPECT_NEAR(bars[i].bottom, tallest.bottom, 1) << "bar " << i << " stands on the axis";
  }
  const double step = (bars.back().centre() - bars.front().centre()) / 4;  // two bins
  const double bin = step / 2;
  for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_NEAR(bars[i].centre() - bars[i - 1].centre(), step, 2.0);
  EXPECT_NEAR(tallest.width(), bin, 3.0) << "a bar a bin wide";

  // The limits: vermilion lines across the plot (at least 9/10 of the
  // ten readings' height), at the band's edges.
  const double plotHeight = unit * 10;
  const std::vector<double> limits = Groups(LineColumns(image, gauge::kOutsideColour, static_cast<int>(plotHeight * 0.5)));
  ASSERT_EQ(limits.size(), 2u) << "the lower and the upper limit";
  EXPECT_NEAR(limits[0], bars.front().centre() - 1.5 * bin, 3.0);
  EXPECT_NEAR(limits[1], bars.back().centre() + 0.5 * bin, 3.0);

  // Beyond them the hatched bars: vermilion with white between, as tall as
  // their counts (2 below, 4 above).
  const struct {
    double from, to;
    double readings;
  } beyond[] = {{limits[0] - bin + 3, limits[0] - 4, 2}, {limits[1] + 4, limits[1] + bin - 3, 4}};
  for (const auto& b : beyond) {
    int top = image.height, inked = 0, all = 0;
    for (int x = static_cast<int>(std::ceil(b.from)); x <= static_cast<int>(b.to); ++x)
      for (int y = 0; y <= tallest.bottom; ++y) {
        if (!Near(image.at(x, y), gauge::kOutsideColour)) continue;
        top = std::min(top, y);
      }
    for (int x = static_cast<int>(std::ceil(b.from)); x <= static_cast<int>(b.to); ++x)
      for (int y = top + 2; y <= tallest.bottom - 2; ++y) {
        ++all;
        inked += Near(image.at(x, y), gauge::kOutsideColour);
      }
    EXPECT_NEAR(tallest.bottom - top + 1, unit * b.readings, 3.0) << "the bar beyond the limit at " << b.from;
    ASSERT_GT(all, 0);
    const double share = static_cast<double>(inked) / all;
    EXPECT_GT(share, 0.08) << "hatched, not empty";
    EXPECT_LT(share, 0.85) << "hatched, not solid: told apart without its colour";
  }

  const std::vector<double> nominal = Groups(LineColumns(image, gauge::kNominalColour, static_cast<int>(plotHeight * 0.3)));
  ASSERT_EQ(nominal.size(), 1u) << "the nominal's dotted line";
  EXPECT_NEAR(nominal[0], bars[1].centre() + bin, 3.0);
  const std::vector<double> mean = Groups(LineColumns(image, gauge::kMeanColour, static_cast<int>(plotHeight * 0.6)));
  ASSERT_EQ(mean.size(), 1u) << "the mean's line";
  EXPECT_NEAR(mean[0], bars[2].centre() + bin, 3.0);
}

// KnownRunChart() as drawn: a blue circle, then a vermilion triangle up
// above the upper limit, then one down below the lower limit, in order at
// even steps, at heights in proportion to their values; the limits'
// dashed lines between.
inline void ExpectKnownRunChart(const PixelImage& image) {
  const std::vector<double> lines = Groups(LineRows(image, gauge::kOutsideColour, image.width / 4));
  ASSERT_EQ(lines.size(), 2u) << "the limits' lines";
  std::vector<int> skip;
  for (int y = 0; y < image.height; ++y)
    if (RowCount(image, y, gauge::kOutsideColour) >= image.width / 4) skip.push_back(y);
  const std::vector<Blob> within = Blobs(image, gauge::kWithinColour);
  const std::vector<Blob> outside = Blobs(image, gauge::kOutsideColour, skip);
  ASSERT_EQ(within.size(), 1u);
  ASSERT_EQ(outside.size(), 2u);
  const Blob &circle = within[0], &up = outside[0], &down = outside[1];
  EXPECT_LT(circle.cx, up.cx) << "in the order taken";
  EXPECT_LT(up.cx, down.cx);
  EXPECT_NEAR(up.cx - circle.cx, down.cx - up.cx, 2.5) << "at even steps";
  EXPECT_LT(up.cy, lines[0]) << "above the upper limit's line";
  EXPECT_GT(down.cy, lines[1]) << "below the lower limit's line";
  // 10.10, 10.012, 9.92: (10.10 - 10.012) / (10.012 - 9.92) = 0.957; the
  // limits 0.08 apart of the 0.18 between the two triangles' values.
  EXPECT_NEAR((circle.cy - up.cy) / (down.cy - circle.cy), 0.957, 0.12);
  EXPECT_NEAR((lines[1] - lines[0]) / (down.cy - up.cy), 0.444, 0.06);
  // The shapes, for eyes that cannot tell the colours apart.
  EXPECT_LT(up.topHalf * 1.3, up.bottomHalf) << "a triangle pointing up";
  EXPECT_GT(down.topHalf, down.bottomHalf * 1.3) << "a triangle pointing down";
  EXPECT_NEAR(circle.topHalf, circle.bottomHalf, 0.2 * circle.pixels) << "a round mark";
  EXPECT_GT(std::min(up.pixels, circle.pixels), 25) << "marks large enough to see";
}

}  // namespace movra::test
