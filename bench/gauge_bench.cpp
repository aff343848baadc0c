// SPDX-License-Identifier: GPL-3.0-or-later
// What the gauge's rules cost a reading: judgement, hold and statistics
// (Gauge::AddReading, as the polling thread calls it), and apart from it
// each of its parts; then what the window and the publisher pay to read
// the summary and write it as JSON. CPU time of the calling thread.
//   gauge_bench [MILLIONS]   readings, in millions (default 5)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cpu_time.h"
#include "gauge.h"
#include "gauge_json.h"
#include "tolerance_fields.h"

namespace {

using namespace movra::gauge;

// Calibrated readings of a sensor at 0.001 about 10.000, most of them
// within 9.970..10.050: each one's display text is new work, as at the bench.
std::vector<double> Readings(std::size_t n) {
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int> count(9950, 10060);
  std::vector<double> readings(n);
  for (double& r : readings) r = count(random) * 0.001 * 1.0023 - 0.0125;
  return readings;
}

}  // namespace

int main(int argc, char** argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 5;
  const auto n = static_cast<std::size_t>(millions * 1e6);
  if (n < 1000) return 2;
  // A set of readings that stays in the cache, gone through again and again.
  const std::vector<double> readings = Readings(1 << 16);
  const auto tolerance =
      ToleranceFromFields({.nominal = "10.000", .lowerTolerance = "-0.030", .upperTolerance = "0.050"});
  if (!tolerance) return 2;

  Gauge gauge;
  gauge.SetTolerance(*tolerance);
  std::uint64_t sink = 0;
  const double rules = NanosecondsEach(n, [&] {
    for (std::size_t i = 0; i < n; ++i)
      sink += gauge.AddReading(readings[i & (readings.size() - 1)]) == Judgement::Within;
  });
  const double judge = NanosecondsEach(n, [&] {
    for (std::size_t i = 0; i < n; ++i)
      sink += tolerance->Judge(readings[i & (readings.size() - 1)]) == Judgement::Within;
  });
  RunningStatistics statistics;
  const double welford = NanosecondsEach(n, [&] {
    for (std::size_t i = 0; i < n; ++i) statistics.Add(readings[i & (readings.size() - 1)]);
  });
  const std::size_t calls = n / 100;
  std::size_t characters = 0;
  std::uint64_t counted = 0;
  const double summary = NanosecondsEach(calls, [&] {
    for (std::size_t i = 0; i < calls; ++i) counted += gauge.Summary().count;
  });
  const double json = NanosecondsEach(calls, [&] {
    for (std::size_t i = 0; i < calls; ++i) characters += SummaryJson(gauge.Summary()).size();
  });

  std::printf("readings:                         %zu\n", n);
  std::printf("rules per reading (AddReading):   %.0f ns CPU (goal <= 1000 ns)\n", rules);
  std::printf("  of which judgement alone:       %.0f ns\n", judge);
  std::printf("  of which statistics alone:      %.0f ns\n", welford);
  std::printf("Summary():                        %.0f ns a call\n", summary);
  std::printf("SummaryJson(Summary()):           %.0f ns a call\n", json);
  // What the loops computed, so that none of them is left out.
  std::printf("(%llu within, mean %.6f, %llu counted, %zu characters)\n", static_cast<unsigned long long>(sink),
              statistics.mean().value_or(0), static_cast<unsigned long long>(counted), characters);
  return rules <= 1000 ? 0 : 1;
}
