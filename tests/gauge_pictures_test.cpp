// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the gauge's pictures: the histogram's bins against a
// direct count of the readings by the bins' own edges (as the display shows
// each reading), the normal curve against values worked out by hand, the
// run chart's points and scale, and the ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gauge.h"
#include "gauge_printers.h"
#include "pictures.h"
#include "tolerance_fields.h"

namespace movra::gauge {
namespace {

Tolerance Limits(const char* lower, const char* upper) {
  const auto t = ToleranceFromFields({.lower = lower, .upper = upper});
  EXPECT_TRUE(t) << lower << " " << upper;
  return t.value_or(Tolerance{});
}

// The reading as the display shows it, in display units; beyond every
// bin for one too large for the display's millionths.
double Shown(double reading) {
  const auto shown = ShownMillionths(reading);
  if (!shown) return reading < 0 ? -HUGE_VAL : HUGE_VAL;
  return static_cast<double>(*shown) / 1e6;
}

// Whether the bin holds the reading, by the rule histogram.h gives: from
// included, to not; the band's last bin holds its upper limit, bins beyond
// an upper limit alone are (from, to], open bins all beyond their limit.
bool Holds(const HistogramBin& bin, double reading, const Tolerance& t, bool lastOfBand) {
  const double v = Shown(reading);
  if (bin.open && bin.judgement == Judgement::Below) return v < ToDouble(*t.lower());
  if (bin.open && bin.judgement == Judgement::Above) return v > ToDouble(*t.upper());
  const bool upperAlone = t.upper() && !t.lower();
  if (upperAlone || lastOfBand) return (upperAlone ? v > bin.from : v >= bin.from) && v <= bin.to;
  return v >= bin.from && v < bin.to;
}

// Each reading in exactly one bin, every bin's count its readings', and
// every reading in a bin of its own judgement.
void ExpectCountedAsShown(const std::vector<double>& readings, const Tolerance& t) {
  Gauge gauge;
  gauge.SetTolerance(t);
  for (double r : readings) gauge.AddReading(r);
  ReadingHistogram histogram;
  const GaugeSummary summary = gauge.Summary(&histogram);
  const std::vector<HistogramBin> bins = histogram.Bins();
  ASSERT_FALSE(bins.empty());
  std::vector<std::uint64_t> direct(bins.size());
  const bool band = t.lower() && t.upper();
  std::uint64_t offBelow = 0, offAbove = 0;
  for (double r : readings) {
    if (!band && !ShownMillionths(r)) {
      ++(r < 0 ? offBelow : offAbove);
      continue;
    }
    int holders = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
      if (!Holds(bins[i], r, t, band && i + 2 == bins.size())) continue;
      ++holders;
      ++direct[i];
      EXPECT_EQ(bins[i].judgement, t.Judge(r)) << "reading " << r << " in bin " << i;
    }
    EXPECT_EQ(holders, 1) << "reading " << r;
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    EXPECT_EQ(bins[i].count, direct[i]) << "bin " << i << " [" << bins[i].from << ", " << bins[i].to << "]";
    total += bins[i].count;
    if (i > 0) {
      EXPECT_EQ(bins[i].from, bins[i - 1].to) << "bins side by side";
    }
  }
  EXPECT_EQ(histogram.offScaleBelow(), offBelow);
  EXPECT_EQ(histogram.offScaleAbove(), offAbove);
  EXPECT_EQ(total + offBelow + offAbove, summary.count);
  if (band) {
    EXPECT_EQ(bins.front().count, summary.below) << "the bin below counts what the statistics count below";
    EXPECT_EQ(bins.back().count, summary.above);
  }
}

TEST(GaugePictures, BandBinsCountEachReadingAsTheDisplayShowsIt) {
  const Tolerance t = Limits("9.970", "10.050");  // bins 0.008 wide
  // At and beside each limit and each bin edge, and one the display rounds
  // onto an edge (9.9779999 shows as 9.978000, the second bin's start).
  const std::vector<double> readings = {9.97,   9.969999, 10.05,     10.050001, 9.978, 9.9779999,
                                        9.9779994, 10.042, 10.041999, 10.01,    -1e13, 1e13};
  ExpectCountedAsShown(readings, t);

  Gauge gauge;
  gauge.SetTolerance(t);
  for (double r : readings) gauge.AddReading(r);
  ReadingHistogram histogram;
  gauge.Summary(&histogram);
  std::vector<std::uint64_t> counts;
  for (const HistogramBin& bin : histogram.Bins()) counts.push_back(bin.count);
  // below: 9.969999, -1e13; bin 0: 9.97, 9.9779994; bin 1: 9.978, 9.9779999;
  // bin 5: 10.01; bin 8: 10.041999; bin 9: 10.042, 10.05; above: 10.050001, 1e13.
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{2, 2, 2, 0, 0, 0, 1, 0, 0, 1, 2, 2}));
  EXPECT_DOUBLE_EQ(histogram.BinWidth(), 0.008);
  EXPECT_TRUE(histogram.Bins().front().open);
  EXPECT_DOUBLE_EQ(histogram.Bins().front().from, 9.962) << "drawn one band bin wide";
}

TEST(GaugePictures, DataBinsAgainstADirectCount) {
  std::mt19937_64 random(31);
  struct Case {
    const char* name;
    Tolerance tolerance;
    std::vector<double> readings;
  };
  std::vector<Case> cases;
  {
    std::normal_distribution<double> around(12345.678, 0.003);
    Case c{"no limit, a hundred thousand about 12345.678", {}, {}};
    for (int i = 0; i < 100000; ++i) c.readings.push_back(around(random));
    cases.push_back(std::move(c));
  }
  {
    // Close together first, then far apart: the cells widen tenfold, and
    // move as the readings drift on.
    Case c{"lower limit alone, a spread that grows and drifts", Limits("0.5", ""), {}};
    std::uniform_real_distribution<double> near(0.49, 0.51);
    for (int i = 0; i < 2000; ++i) c.readings.push_back(near(random));
    std::uniform_real_distribution<double> wide(-40, 40);
    for (int i = 0; i < 2000; ++i) c.readings.push_back(wide(random));
    for (int i = 0; i < 5000; ++i) c.readings.push_back(40 + i * 0.37);
    c.readings.push_back(-1e13);  // below the limit, beyond the scale
    cases.push_back(std::move(c));
  }
  {
    // Readings exactly at the upper limit are within, their neighbours above.
    Case c{"upper limit alone, readings at it", Limits("", "10.050"), {}};
    std::uniform_int_distribution<int> steps(-30, 30);
    for (int i = 0; i < 3000; ++i) c.readings.push_back(10.05 + steps(random) * 0.001);
    cases.push_back(std::move(c));
  }
  {
    Case c{"one reading", {}, {-3.25}};
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCountedAsShown(c.readings, c.tolerance);
    ReadingHistogram h;
    h.SetLimits(c.tolerance.lower(), c.tolerance.upper());
    for (double r : c.readings) h.Add(r);
    const auto bins = h.Bins();
    EXPECT_GE(bins.size(), 1u);
    EXPECT_LE(bins.size(), static_cast<std::size_t>(kMostDataBins + 1));
    // 1, 2 or 5 times a power of ten.
    const double width = h.BinWidth();
    const double mantissa = width / std::pow(10.0, std::floor(std::log10(width) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
        << width;
  }
}

TEST(GaugePictures, DataBinsFollowTheDataAndSturgesRule) {
  ReadingHistogram h;
  // 0.000 to 1.000 in steps of 0.001: 1001 readings, log2 + 1 = 11 bins
  // wanted, 0.1 wide (1/11 rounded up to 1, 2, 5).
  for (int i = 0; i <= 1000; ++i) h.Add(i / 1000.0);
  EXPECT_DOUBLE_EQ(h.BinWidth(), 0.1);
  const auto bins = h.Bins();
  ASSERT_EQ(bins.size(), 11u);
  EXPECT_DOUBLE_EQ(bins.front().from, 0.0);
  EXPECT_EQ(bins.front().count, 100u);
  EXPECT_EQ(bins.back().count, 1u) << "1.000 alone in [1.0, 1.1)";
  EXPECT_FALSE(bins.front().judgement);
}

TEST(GaugePictures, ResetAndOtherLimitsEmptyTheHistogram) {
  Gauge gauge;
  gauge.SetTolerance(Limits("9.97", "10.05"));
  for (int i = 0; i < 10; ++i) gauge.AddReading(10.0);
  ReadingHistogram h;
  gauge.Summary(&h);
  EXPECT_EQ(h.count(), 10u);
  gauge.SetTolerance(Limits("9.970", "10.050"));  // the same limits
  gauge.Summary(&h);
  EXPECT_EQ(h.count(), 10u);
  gauge.SetTolerance(Limits("9.96", "10.05"));
  gauge.Summary(&h);
  EXPECT_EQ(h.count(), 0u);
  EXPECT_TRUE(h.Bins().empty());
  gauge.AddReading(10.0);
  gauge.Reset();
  gauge.Summary(&h);
  EXPECT_EQ(h.count(), 0u);
}

TEST(GaugePictures, NormalCurveAsWorkedOutByHand) {
  const Tolerance t = Limits("9.970", "10.050");
  Gauge gauge;
  gauge.SetTolerance(t);
  gauge.AddReading(10.00);
  gauge.AddReading(10.02);
  ReadingHistogram h;
  const GaugeSummary s = gauge.Summary(&h);
  const HistogramPicture p = HistogramPictureOf(h, s, t);
  // mean 10.01, sigma sqrt(2 * 0.01^2 / 1) = 0.0141421; at the mean
  // n * width / (sigma sqrt(2 pi)) = 2 * 0.008 / 0.0354491 = 0.451352.
  ASSERT_EQ(p.curve.size(), static_cast<std::size_t>(kCurvePoints));
  EXPECT_DOUBLE_EQ(p.curve.front().x, 9.962) << "from the axis' start, inside mean - 4 sigma = 9.9534";
  EXPECT_DOUBLE_EQ(p.curve.back().x, 10.058);
  double peak = 0, peakAt = 0;
  for (const CurvePoint& c : p.curve)
    if (c.y > peak) peak = c.y, peakAt = c.x;
  EXPECT_NEAR(peakAt, 10.01, 0.001);
  EXPECT_NEAR(peak, 0.451352, 0.0005);
  // One sigma off the mean: the peak times exp(-1/2) = 0.273757.
  const double z1 = 10.01 + 0.0141421;
  for (std::size_t i = 1; i < p.curve.size(); ++i) {
    if (p.curve[i - 1].x <= z1 && z1 < p.curve[i].x) {
      const double f = (z1 - p.curve[i - 1].x) / (p.curve[i].x - p.curve[i - 1].x);
      EXPECT_NEAR(p.curve[i - 1].y + f * (p.curve[i].y - p.curve[i - 1].y), 0.273757, 0.002);
    }
  }
  EXPECT_DOUBLE_EQ(p.xMin, 9.962);
  EXPECT_DOUBLE_EQ(p.xMax, 10.058);
  EXPECT_GE(p.yMax, 1.0);
  EXPECT_EQ(p.mean, s.mean);
  EXPECT_EQ(p.lower, 9.97);
  EXPECT_EQ(p.upper, 10.05);
}

TEST(GaugePictures, NoCurveWithoutASigmaAndAnAxisForNoReading) {
  const Tolerance t = Limits("9.970", "10.050");
  Gauge gauge;
  gauge.SetTolerance(t);
  ReadingHistogram h;
  HistogramPicture p = HistogramPictureOf(h, gauge.Summary(&h), t);
  EXPECT_TRUE(p.bins.empty());
  EXPECT_TRUE(p.curve.empty());
  EXPECT_DOUBLE_EQ(p.xMin, 9.97);
  EXPECT_DOUBLE_EQ(p.xMax, 10.05);
  for (int i = 0; i < 5; ++i) gauge.AddReading(10.0);
  p = HistogramPictureOf(h, gauge.Summary(&h), t);
  EXPECT_TRUE(p.curve.empty()) << "sigma 0";
  EXPECT_DOUBLE_EQ(p.yMax, 5.5);
}

TEST(GaugePictures, RunChartPointsInOrderWithTheirJudgementAndAScaleForAll) {
  const auto t = ToleranceFromFields({.nominal = "10.000", .lowerTolerance = "-0.030", .upperTolerance = "+0.050"});
  ASSERT_TRUE(t);
  TakenReadings taken;
  const double values[] = {10.012, 10.052, 9.969, 10.0};
  for (double v : values) taken.Take({}, v, t->Judge(v));
  const RunChartPicture c = RunChartOf(taken.rows(), *t);
  ASSERT_EQ(c.points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.points[i].x, static_cast<double>(i + 1));
    EXPECT_EQ(c.points[i].value, values[i]);
  }
  EXPECT_EQ(c.points[1].judgement, Judgement::Above);
  EXPECT_EQ(c.points[2].judgement, Judgement::Below);
  EXPECT_EQ(c.xMin, 0.5);
  EXPECT_EQ(c.xMax, 4.5);
  // 9.969 to 10.052, a twentieth (0.00415) more each way.
  EXPECT_NEAR(c.yMin, 9.96485, 1e-9);
  EXPECT_NEAR(c.yMax, 10.05615, 1e-9);
  EXPECT_EQ(c.nominal, 10.0);

  // However many, all of them, in x from the first to the last.
  for (int i = 0; i < 5000; ++i) taken.Take({}, 10.0, Judgement::Within);
  const RunChartPicture many = RunChartOf(taken.rows(), *t);
  EXPECT_EQ(many.points.size(), 5004u);
  EXPECT_EQ(many.xMax, 5004.5);
}

TEST(GaugePictures, PointUnderThePointer) {
  TakenReadings taken;
  for (int i = 0; i < 3; ++i) taken.Take({}, i, std::nullopt);
  const RunChartPicture c = RunChartOf(taken.rows(), {});
  struct Row {
    double x;
    std::optional<std::size_t> index;
  } rows[] = {{0.4, std::nullopt}, {0.5, 0}, {1.49, 0}, {1.51, 1}, {3.0, 2}, {3.5, 2}, {3.6, std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(RunPointAt(c, r.x), r.index) << r.x;
  EXPECT_EQ(RunPointAt(RunChartOf({}, {}), 1.0), std::nullopt);
}

TEST(GaugePictures, NiceTicks) {
  struct Row {
    double min, max;
    int most;
    std::vector<double> ticks;
    int decimals;
  } rows[] = {
      {9.962, 10.058, 6, {9.98, 10.0, 10.02, 10.04}, 2},
      {0, 10, 6, {0, 2, 4, 6, 8, 10}, 0},
      {0, 7.7, 5, {0, 2, 4, 6}, 0},
      {-0.0031, 0.0049, 5, {-0.002, 0, 0.002, 0.004}, 3},
  };
  for (const Row& r : rows) {
    const Ticks t = NiceTicks(r.min, r.max, r.most);
    ASSERT_EQ(t.values.size(), r.ticks.size()) << r.min << " " << r.max;
    for (std::size_t i = 0; i < t.values.size(); ++i) EXPECT_NEAR(t.values[i], r.ticks[i], 1e-12);
    EXPECT_EQ(t.decimals, r.decimals);
  }
  EXPECT_EQ(TickText(-0.0000001, 3), "0.000");
  EXPECT_EQ(TickText(10.02, 2), "10.02");
}

}  // namespace
}  // namespace movra::gauge
