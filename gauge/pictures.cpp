// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "local_time_text.h"
#include "number_text.h"

namespace movra::gauge {
namespace {

// Turns the counts, the statistics and the taken readings into plain numbers to draw; nothing is
// drawn here. HistogramPictureOf and RunChartOf both find their axes by growing a low/high pair
// that starts inverted at plus and minus HUGE_VAL, so a pair nothing has touched is recognisable
// and gets a finite default. RunPointAt goes the other way, from a chart position to an index, and
// relies on the consecutive numbering of the rows RunChartOf was given. The remaining functions
// choose marks, colours and tick labels and keep no state.
std::optional<double> Units(const std::optional<Decimal>& d) {
  if (!d) return std::nullopt;
  return ToDouble(*d);
}

void Widen(double& low, double& high, const std::optional<double>& value) {
  if (!value) return;
  low = std::min(low, *value);
  high = std::max(high, *value);
}

}  // namespace

// The bars come from the histogram but the curve is scaled with the summary's count, so both must
// cover the same readings or the curve will not fit the bars.
HistogramPicture HistogramPictureOf(const ReadingHistogram& histogram, const GaugeSummary& summary,
                                    const Tolerance& tolerance) {
  HistogramPicture p;
  p.bins = histogram.Bins();
  p.lower = Units(tolerance.lower());
  p.upper = Units(tolerance.upper());
  p.nominal = Units(tolerance.nominal());
  p.mean = summary.mean;
  p.count = histogram.count();
  p.offScaleBelow = histogram.offScaleBelow();
  p.offScaleAbove = histogram.offScaleAbove();

  double low = HUGE_VAL, high = -HUGE_VAL;
  std::uint64_t tallest = 0;
  for (const HistogramBin& bin : p.bins) {
    low = std::min(low, bin.from);
    high = std::max(high, bin.to);
    tallest = std::max(tallest, bin.count);
  }
  Widen(low, high, p.lower);
  Widen(low, high, p.upper);
  Widen(low, high, p.nominal);
  if (!(low < high)) {
    // Nothing to show yet, or a nominal alone: an axis of one unit about it.
    const double at = std::isfinite(low) ? low : 0;
    low = at - 0.5;
    high = at + 0.5;
  }
  p.xMin = low;
  p.xMax = high;

  double top = static_cast<double>(tallest);
  const double width = histogram.BinWidth();
  // Equal limits still give bars of a token width while BinWidth is 0, so there is no width to
  // scale a curve by.
  const bool zeroBand = p.lower && p.upper && *p.lower == *p.upper;
  if (summary.mean && summary.sigma && *summary.sigma > 0 && width > 0 && !zeroBand) {
    const double mean = *summary.mean, sigma = *summary.sigma;
    // Readings far outside both limits can leave no overlap: with an axis of 9.962 to 10.058, a
    // mean of 12 and a sigma of 0.1, from is 11.6 and to 10.058, and the curve stays empty.
    const double from = std::max(low, mean - 4 * sigma), to = std::min(high, mean + 4 * sigma);
    if (from < to) {
      // The curve's height at the mean: 100 readings, a bin width of 0.01 and a sigma of 0.01 give
      // about 39.9.
      const double scale = static_cast<double>(summary.count) * width / (sigma * std::sqrt(2 * std::numbers::pi));
      p.curve.reserve(kCurvePoints);
      for (int i = 0; i < kCurvePoints; ++i) {
        // The last point is set to the end itself, so that rounding cannot carry it past the axis.
        const double x = i == kCurvePoints - 1 ? to : from + (to - from) * i / (kCurvePoints - 1);
        const double z = (x - mean) / sigma;
        p.curve.push_back({x, scale * std::exp(-0.5 * z * z)});
        top = std::max(top, p.curve.back().y);
      }
    }
  }
  // At least 1, so that a picture without bars still has a count axis that can be divided by.
  p.yMax = std::max(1.0, top * 1.1);
  return p;
}

RunChartPicture RunChartOf(std::span<const TakenReading> rows, const Tolerance& tolerance) {
  RunChartPicture c;
  c.lower = Units(tolerance.lower());
  c.upper = Units(tolerance.upper());
  c.nominal = Units(tolerance.nominal());
  double low = HUGE_VAL, high = -HUGE_VAL;
  c.points.reserve(rows.size());
  for (const TakenReading& row : rows) {
    c.points.push_back({static_cast<double>(row.number), row.value, row.judgement});
    Widen(low, high, row.value);
  }
  Widen(low, high, c.lower);
  Widen(low, high, c.upper);
  Widen(low, high, c.nominal);
  if (!std::isfinite(low)) low = high = 0;
  // Values and limits from 9.97 to 10.05 give a margin of 0.004. When all are equal the fixed
  // 0.001 keeps yMin below yMax.
  const double margin = low < high ? (high - low) / 20 : 0.001;
  c.yMin = low - margin;
  c.yMax = high + margin;
  if (rows.empty()) {
    c.xMin = 0.5;
    c.xMax = 1.5;
  } else {
    c.xMin = static_cast<double>(rows.front().number) - 0.5;
    c.xMax = static_cast<double>(rows.back().number) + 0.5;
  }
  return c;
}

std::optional<std::size_t> RunPointAt(const RunChartPicture& chart, double x) {
  if (chart.points.empty() || !(x >= chart.xMin && x <= chart.xMax)) return std::nullopt;
  // The numbers run on by one from the first.
  const double at = std::round(x - chart.points.front().x);
  // The ends of the axis lie half a step beyond the points: with numbers 3 to 7, x = 7.5 rounds to
  // 5 and is brought back to index 4.
  return static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(chart.points.size() - 1)));
}

std::string RunPointText(const TakenReading& row) {
  // "2026-12-22T14:03:07.250+08:00": the local time of day with milliseconds.
  std::string text = std::to_string(row.number) + ": " + LocalTimeText(row.time).substr(11, 12) + " " +
                     FormatFixed(row.value);
  if (row.judgement) text += std::string(" ") + JudgementName(*row.judgement);
  return text;
}

Marker MarkerOf(const std::optional<Judgement>& judgement) {
  if (!judgement) return Marker::Square;
  switch (*judgement) {
    case Judgement::Below: return Marker::TriangleDown;
    case Judgement::Above: return Marker::TriangleUp;
    case Judgement::Within: break;
  }
  return Marker::Circle;
}

// Below and above share a colour; MarkerOf is what tells them apart.
Rgb ColourOf(const std::optional<Judgement>& judgement) {
  if (!judgement) return kUnjudgedColour;
  return *judgement == Judgement::Within ? kWithinColour : kOutsideColour;
}

Ticks NiceTicks(double min, double max, int most) {
  Ticks t;
  if (!(min < max) || !std::isfinite(min) || !std::isfinite(max) || most < 2) return t;
  // The smallest 1, 2 or 5 times 10^k that leaves at most `most` ticks;
  // within three decades of (max - min) / most one does.
  const int first = static_cast<int>(std::floor(std::log10((max - min) / most))) - 1;
  // Steps are tried from small to large and the first that fits wins. For 9.966 to 10.054 and at
  // most 6 ticks, 0.01 would give nine, so 0.02 is taken: 9.98, 10.00, 10.02 and 10.04, with two
  // decimals.
  for (int k = first; k <= first + 3; ++k) {
    for (const int m : {1, 2, 5}) {
      const double step = m * std::pow(10.0, k);
      if (std::floor(max / step) - std::ceil(min / step) + 1 > most) continue;
      // Each tick is a multiple of the step, not a running sum, so errors do not build up; the
      // slack keeps a tick that rounding puts just past max.
      for (double n = std::ceil(min / step); n * step <= max + step * 1e-9; n += 1) t.values.push_back(n * step);
      t.decimals = std::clamp(-k, 0, kMaxDecimals);
      return t;
    }
  }
  return t;
}

std::string TickText(double value, int decimals) {
  char text[48];
  // No "-0" for a tick at zero.
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

}  // namespace movra::gauge
