// SPDX-License-Identifier: GPL-3.0-or-later
// The hold and the statistics since a reset: against a two-pass reference
// over a million readings, Cp/Cpk against values worked out by hand, the
// edge counts, and what resets them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "gauge.h"
#include "gauge_printers.h"
#include "number_text.h"
#include "statistics.h"
#include "tolerance_fields.h"

namespace movra::gauge {

namespace {

Tolerance Limits(const char* lower, const char* upper) {
  const auto t = ToleranceFromFields({.lower = lower, .upper = upper});
  EXPECT_TRUE(t) << lower << " " << upper;
  return t.value_or(Tolerance{});
}

TEST(GaugeStatistics, NoReadingOneReadingAndReadingsAllAlike) {
  RunningStatistics s;
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.mean(), std::nullopt);
  EXPECT_EQ(s.sigma(), std::nullopt);
  EXPECT_EQ(s.min(), std::nullopt);
  EXPECT_EQ(s.max(), std::nullopt);
  EXPECT_EQ(s.range(), std::nullopt);

  s.Add(-12.345);
  EXPECT_EQ(s.count(), 1u);
  EXPECT_EQ(s.mean(), -12.345);
  EXPECT_EQ(s.sigma(), std::nullopt) << "a sample's sigma needs two readings";
  EXPECT_EQ(s.min(), -12.345);
  EXPECT_EQ(s.max(), -12.345);
  EXPECT_EQ(s.range(), 0.0);

  for (int i = 0; i < 999; ++i) s.Add(-12.345);
  EXPECT_EQ(s.mean(), -12.345);
  EXPECT_EQ(s.sigma(), 0.0) << "exactly 0, or Cp/Cpk would come out huge instead of undefined";
  const Capability c = CapabilityOf(s.mean(), s.sigma(), ParseDecimal("-12.4"), ParseDecimal("-12.3"));
  EXPECT_EQ(c.cp, std::nullopt);
  EXPECT_EQ(c.cpk, std::nullopt);

  s.Reset();
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.mean(), std::nullopt);
}

// Each worked out on paper from the definitions (sample sigma, n - 1).
TEST(GaugeStatistics, CpAndCpkAsWorkedOutByHand) {
  struct Case {
    const char* name;
    std::vector<double> readings;
    const char *lower, *upper;
    double mean, sigma;
    std::optional<double> cp, cpk;
  };
  const Case cases[] = {
      // deviations -0.02, 0, 0.02, 0: sigma = sqrt(0.0008 / 3); Cp = 0.13 / 6 sigma, Cpk = 0.05 / 3 sigma
      {"nearer the lower limit",
       {9.98, 10.00, 10.02, 10.00},
       "9.95",
       "10.08",
       10.0,
       0.0163299316,
       1.3268069,
       1.0206207},
      // sigma = 0.01: Cp = 0.08 / 0.06, Cpk = min(0.03, 0.05) / 0.03
      {"nearer the upper limit", {10.01, 10.02, 10.03}, "9.97", "10.05", 10.02, 0.01, 1.3333333, 1.0},
      // sigma = sqrt(2) / 100: Cpk = (10.05 - 10.07) / 3 sigma, negative
      {"mean above the upper limit", {10.06, 10.08}, "9.97", "10.05", 10.07, 0.0141421356, 0.9428090, -0.4714045},
      {"zero width, mean on it", {9.99, 10.01}, "10", "10", 10.0, 0.0141421356, 0.0, 0.0},
      {"negative readings", {-5.2, -5.18, -5.16}, "-5.25", "-5.1", -5.18, 0.02, 1.25, 1.1666667},
      {"no lower limit", {10.01, 10.02, 10.03}, "", "10.05", 10.02, 0.01, std::nullopt, std::nullopt},
      {"no upper limit", {10.01, 10.02, 10.03}, "9.97", "", 10.02, 0.01, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    RunningStatistics s;
    for (const double r : c.readings) s.Add(r);
    ASSERT_TRUE(s.mean() && s.sigma()) << c.name;
    EXPECT_NEAR(*s.mean(), c.mean, 1e-9) << c.name;
    EXPECT_NEAR(*s.sigma(), c.sigma, 1e-9) << c.name;
    const Capability k = CapabilityOf(s.mean(), s.sigma(), ParseDecimal(c.lower), ParseDecimal(c.upper));
    ASSERT_EQ(k.cp.has_value(), c.cp.has_value()) << c.name;
    ASSERT_EQ(k.cpk.has_value(), c.cpk.has_value()) << c.name;
    // The hand values carry seven digits.
    if (c.cp) {
      EXPECT_NEAR(*k.cp, *c.cp, 1e-6) << c.name;
    }
    if (c.cpk) {
      EXPECT_NEAR(*k.cpk, *c.cpk, 1e-6) << c.name;
    }
  }
}

// A million readings of a sensor at 0.001 around 12345.678, spread over
// +-3 counts: the sum of squares is some 1.5e14 while the variance is some
// 4e-6, so the naive formula cancels all of its 16 digits (here it comes out
// negative). The two-pass reference sums in long double, the first pass
// compensated (Neumaier), which a plain long double sum of these readings
// is not precise enough for (it is off by 4e-11).
//
// A double holds 12345.678 to 9e-13, so no method gets the mean closer than
// that: the mean must agree to 1e-11, sigma to 1e-12 relative (ten and
// sixty times what this computation reaches). Welford's update on the
// readings themselves, rather than on their deviations from the first,
// drifts by 7e-10 in the mean and 3e-10 in sigma, and fails here.
TEST(GaugeStatistics, AMillionReadingsAgreeWithTheTwoPassReference) {
  std::mt19937_64 random(12345678);
  std::uniform_int_distribution<int> spread(-3, 3);
  std::vector<double> readings(1000000);
  for (double& r : readings) r = (12345678 + spread(random)) * 0.001;

  RunningStatistics s;
  for (const double r : readings) s.Add(r);

  long double sum = 0, lost = 0;
  for (const double r : readings) {
    const long double next = sum + r;
    lost += std::fabs(sum) >= std::fabs(r) ? (sum - next) + r : (r - next) + sum;
    sum = next;
  }
  const long double mean = (sum + lost) / readings.size();
  long double squares = 0;
  for (const double r : readings) squares += (r - mean) * (r - mean);
  const double sigma = static_cast<double>(std::sqrt(squares / (readings.size() - 1)));

  double naiveSum = 0, naiveSquares = 0;
  for (const double r : readings) {
    naiveSum += r;
    naiveSquares += r * r;
  }
  const double n = static_cast<double>(readings.size());
  const double naiveVariance = (naiveSquares - naiveSum * naiveSum / n) / (n - 1);

  ASSERT_EQ(s.count(), readings.size());
  EXPECT_NEAR(*s.mean(), static_cast<double>(mean), 1e-11);
  EXPECT_NEAR(*s.sigma() / sigma, 1.0, 1e-12) << "Welford " << *s.sigma() << ", two-pass " << sigma;
  // That these readings do break the naive formula: its sigma (where its
  // variance is not even negative) is far from the reference.
  EXPECT_FALSE(naiveVariance > 0 && std::fabs(std::sqrt(naiveVariance) / sigma - 1.0) < 0.01)
      << "naive variance " << naiveVariance;
  EXPECT_EQ(s.min(), 12345675 * 0.001);
  EXPECT_EQ(s.max(), 12345681 * 0.001);
  EXPECT_EQ(FormatFixed(*s.range()), "0.006000");
}

// The range is max - min as shown, so the three shown values agree: the
// difference of the doubles (0.9999999998) would show as 1.000000.
TEST(GaugeStatistics, RangeIsTheDifferenceOfTheShownMaxAndMin) {
  RunningStatistics s;
  s.Add(1.0000004999);  // shown 1.000000
  s.Add(0.0000005001);  // shown 0.000001
  EXPECT_EQ(FormatFixed(*s.max()), "1.000000");
  EXPECT_EQ(FormatFixed(*s.min()), "0.000001");
  EXPECT_EQ(FormatFixed(*s.range()), "0.999999");
}

TEST(GaugeHold, CountsJudgesAndHoldsUntilAReset) {
  Gauge gauge;
  gauge.SetTolerance(Limits("9.970", "10.050"));
  struct Step {
    double reading;
    std::optional<Judgement> judgement;
  };
  for (const Step step :
       {Step{10.012, Judgement::Within}, Step{10.051, Judgement::Above}, Step{9.969, Judgement::Below},
        Step{10.05, Judgement::Within}, Step{10.06, Judgement::Above}}) {
    EXPECT_EQ(gauge.AddReading(step.reading), step.judgement) << step.reading;
  }
  // Not finite: no reading, nothing counted, no judgement.
  EXPECT_EQ(gauge.AddReading(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(gauge.AddReading(std::numeric_limits<double>::infinity()), std::nullopt);

  GaugeSummary s = gauge.Summary();
  EXPECT_EQ(s.count, 5u);
  EXPECT_EQ(s.below, 1u);
  EXPECT_EQ(s.above, 2u);
  EXPECT_EQ(s.max, 10.06);
  EXPECT_EQ(s.min, 9.969);
  EXPECT_EQ(FormatFixed(*s.range), "0.091000");
  EXPECT_NEAR(*s.mean, (10.012 + 10.051 + 9.969 + 10.05 + 10.06) / 5, 1e-12);
  EXPECT_EQ(s.lower, (Decimal{9970000, 3}));
  EXPECT_EQ(s.upper, (Decimal{10050000, 3}));
  ASSERT_TRUE(s.cp && s.cpk && s.sigma);
  EXPECT_NEAR(*s.cp, 0.08 / (6 * *s.sigma), 1e-12);

  gauge.Reset();
  s = gauge.Summary();
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(s.below + s.above, 0u);
  EXPECT_EQ(s.max, std::nullopt);
  EXPECT_EQ(s.mean, std::nullopt);
  EXPECT_EQ(s.cp, std::nullopt);
  EXPECT_TRUE(gauge.tolerance().SameLimits(Limits("9.970", "10.050"))) << "a reset keeps the tolerance";
  EXPECT_EQ(gauge.AddReading(10.051), Judgement::Above);
  EXPECT_EQ(gauge.Summary().above, 1u);
}

TEST(GaugeHold, OtherLimitsStartAgainTheSameLimitsDoNot) {
  Gauge gauge;
  gauge.AddReading(10.0);
  gauge.AddReading(10.1);
  gauge.SetTolerance(Tolerance{});  // no limit before, none now
  EXPECT_EQ(gauge.Summary().count, 2u);

  gauge.SetTolerance(Limits("9.97", "10.05"));
  EXPECT_EQ(gauge.Summary().count, 0u) << "the counts outside belong to one tolerance";
  gauge.AddReading(10.1);
  gauge.AddReading(10.0);

  // The same limits, typed otherwise: the nominal form, more decimals.
  const auto drawing =
      ToleranceFromFields({.nominal = "10.000", .lowerTolerance = "-0.030", .upperTolerance = "0.050"});
  ASSERT_TRUE(drawing);
  gauge.SetTolerance(*drawing);
  GaugeSummary s = gauge.Summary();
  EXPECT_EQ(s.count, 2u);
  EXPECT_EQ(s.above, 1u);
  EXPECT_EQ(gauge.tolerance().nominal(), (Decimal{10000000, 3})) << "the new form is kept";

  gauge.SetTolerance(Limits("9.97", ""));
  s = gauge.Summary();
  EXPECT_EQ(s.count, 0u);
  EXPECT_EQ(s.upper, std::nullopt);
  gauge.AddReading(10.1);
  EXPECT_EQ(gauge.Summary().above, 0u);
}

// The polling thread feeds while the window's thread reads: every summary
// is one consistent copy. Readings alternate below and above, so a summary
// has below + above == count, and min and max from two readings on.
TEST(GaugeHold, ASummaryTakenWhileReadingsComeIsConsistent) {
  Gauge gauge;
  gauge.SetTolerance(Limits("9.97", "10.05"));
  constexpr int kReadings = 200000;
  std::atomic<bool> done{false};
  std::thread polling([&] {
    for (int i = 0; i < kReadings; ++i) gauge.AddReading(i % 2 ? 11.0 : 9.0);
    done = true;
  });
  std::uint64_t last = 0, summaries = 0;
  bool consistent = true;
  while (!done || last < kReadings) {
    const GaugeSummary s = gauge.Summary();
    ++summaries;
    consistent = consistent && s.count >= last && s.below + s.above == s.count && s.below >= s.above &&
                 s.below - s.above <= 1 && (s.count < 2 || (s.min == 9.0 && s.max == 11.0));
    last = s.count;
    if (!consistent) break;
  }
  polling.join();
  EXPECT_TRUE(consistent) << "after " << summaries << " summaries, at count " << last;
  EXPECT_EQ(gauge.Summary().count, static_cast<std::uint64_t>(kReadings));
}

}  // namespace
}  // namespace movra::gauge
