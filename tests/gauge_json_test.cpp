// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge's JSON for the MQTT messages, and that a decimal-comma locale
// changes none of what the gauge writes.
#include "gauge_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

#include "gauge.h"
#include "taken_readings.h"
#include "tolerance_fields.h"

namespace movra::gauge {
namespace {

// An empty string leaves that side without a limit, so Limits("", "2") has only an upper one. Text
// that does not parse fails the test with both strings shown, and the test then runs on with an
// empty tolerance instead of reading an empty optional.
Tolerance Limits(const char* lower, const char* upper) {
  const auto t = ToleranceFromFields({.lower = lower, .upper = upper});
  EXPECT_TRUE(t) << lower << " " << upper;
  return t.value_or(Tolerance{});
}

TEST(GaugeJson, AJudgementIsOneMember) {
  EXPECT_EQ(JudgementJson(Judgement::Below), R"("judgement":"below")");
  EXPECT_EQ(JudgementJson(Judgement::Within), R"("judgement":"within")");
  EXPECT_EQ(JudgementJson(Judgement::Above), R"("judgement":"above")");
}

TEST(GaugeJson, StatisticsWithEveryMemberAndNullWhereUndefined) {
  struct Case {
    const char* name;
    std::vector<double> readings;
    Tolerance tolerance;
    const char* json;
  };
  // The "both limits" case by hand: the mean is 10.03 and the squared deviations add up to 0.0014,
  // so sigma = sqrt(0.0014 / 3) = 0.0216025, cp = 0.08 / 6 sigma and cpk = 0.02 / 3 sigma, the
  // upper limit being nearer. In the tiny sigma case 1.0000001 is written as 1.0 and the range as
  // 0.0, while sigma keeps its significant digits.
  const Case cases[] = {
      {"nothing yet",
       {},
       Tolerance{},
       R"({"count":0,"mean":null,"sigma":null,"min":null,"max":null,"range":null,"lower":null,"upper":null,)"
       R"("cp":null,"cpk":null,"below":0,"above":0})"},
      {"one reading",
       {10.012},
       Limits("9.97", "10.05"),
       R"({"count":1,"mean":10.012,"sigma":null,"min":10.012,"max":10.012,"range":0.0,"lower":9.97,"upper":10.05,)"
       R"("cp":null,"cpk":null,"below":0,"above":0})"},
      {"both limits",
       {10.01, 10.02, 10.03, 10.06},
       Limits("9.970", "10.050"),
       R"({"count":4,"mean":10.03,"sigma":0.0216025,"min":10.01,"max":10.06,"range":0.05,"lower":9.97,)"
       R"("upper":10.05,"cp":0.617213,"cpk":0.308607,"below":0,"above":1})"},
      {"all alike",
       {-3.0, -3.0},
       Limits("-3.5", "-2.5"),
       R"({"count":2,"mean":-3.0,"sigma":0.0,"min":-3.0,"max":-3.0,"range":0.0,"lower":-3.5,"upper":-2.5,)"
       R"("cp":null,"cpk":null,"below":0,"above":0})"},
      {"one limit, a tiny sigma",
       {1.0, 1.0000001, 1.0},
       Limits("", "2"),
       R"({"count":3,"mean":1.0,"sigma":5.7735e-08,"min":1.0,"max":1.0,"range":0.0,"lower":null,"upper":2.0,)"
       R"("cp":null,"cpk":null,"below":0,"above":0})"},
  };
  for (const Case& c : cases) {
    Gauge gauge;
    // The tolerance goes in before the readings, because a change of limits starts the statistics
    // again.
    gauge.SetTolerance(c.tolerance);
    for (const double r : c.readings) gauge.AddReading(r);
    EXPECT_EQ(SummaryJson(gauge.Summary()), c.json) << c.name;
  }
  // Filled in directly to put an infinity into cp; only that member is looked for.
  GaugeSummary infinite;
  infinite.count = 2;
  infinite.cp = std::numeric_limits<double>::infinity();
  EXPECT_NE(SummaryJson(infinite).find(R"("cp":null)"), std::string::npos) << "JSON has no infinity";
}

#ifndef _WIN32
// Qt sets the process's locale from the environment.
TEST(GaugeJson, ADecimalCommaLocaleChangesNothingTheGaugeWrites) {
  Gauge gauge;
  gauge.SetTolerance(Limits("9.970", "10.050"));
  gauge.AddReading(10.0125);
  gauge.AddReading(10.0375);
  TakenReadings list;
  list.Take(std::chrono::system_clock::now(), 10.0125, Judgement::Within);
  // Both texts are made before the locale changes, as the reference for the same calls under it.
  const std::string json = SummaryJson(gauge.Summary()), csv = CsvText(list.rows());

  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test locale is missing (scripts/test makes it)";
  // Without a decimal comma really in force, the comparisons below would pass without testing
  // anything.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale is not in force";
  EXPECT_EQ(SummaryJson(gauge.Summary()), json);
  EXPECT_NE(json.find(R"("mean":10.025,)"), std::string::npos) << json;
  EXPECT_EQ(CsvText(list.rows()), csv);
  EXPECT_NE(csv.find(",10.012500,within\r\n"), std::string::npos) << csv;
  // Parsed while the comma is in force, so that reading the limits is covered as well as writing
  // them.
  const auto parsed = ToleranceFromText("lower=9.970 upper=10.050");
  // The locale belongs to the whole process and a failed ASSERT leaves the test at once, so it is
  // put back before the result is checked.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->SameLimits(Limits("9.97", "10.05")));
}
#endif

}  // namespace
}  // namespace movra::gauge
