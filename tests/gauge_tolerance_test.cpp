// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's numbers, the tolerance and its judgements: at, one step
// inside and one step outside each limit, as the display shows a reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "decimal.h"
#include "gauge_printers.h"
#include "number_text.h"
#include "tolerance.h"
#include "tolerance_fields.h"

namespace movra::gauge {

namespace {

// A number is held as whole millionths beside the count of digits typed after the point: "10.050"
// gives 10050000 and 3, "5." gives 5000000 and 0. Whole numbers keep a limit exact where a double
// could only come near 10.05. "-0.000" gives a plain 0, as an integer has no negative zero. Nine
// digits before the point and six after make the largest value, 999999999999999, which fits well
// within 64 bits.
TEST(GaugeDecimal, ReadsWhatTheOperatorTypesExactly) {
  struct Case {
    const char* text;
    std::int64_t millionths;
    int decimals;
  };
  for (const Case c : {Case{"10.050", 10050000, 3}, Case{"-0.03", -30000, 2}, Case{"+.5", 500000, 1},
                       Case{"12", 12000000, 0}, Case{"5.", 5000000, 0}, Case{" \t7.25\t ", 7250000, 2},
                       Case{"0.000001", 1, 6}, Case{"-0.000", 0, 3}, Case{"000000000012.5", 12500000, 1},
                       Case{"999999999.999999", 999999999999999, 6}, Case{"-999999999.999999", -999999999999999, 6}}) {
    DecimalError error{};
    const auto value = ParseDecimal(c.text, &error);
    ASSERT_TRUE(value) << c.text << ": " << DecimalErrorText(error);
    EXPECT_EQ(value->millionths, c.millionths) << c.text;
    EXPECT_EQ(value->decimals, c.decimals) << c.text;
  }
}

TEST(GaugeDecimal, RefusesEverythingElseSayingWhy) {
  struct Case {
    const char* text;
    DecimalError error;
  };
  // A comma has a reason of its own, apart from other stray characters, because it is a likely way
  // to type a decimal. A seventh decimal is refused rather than rounded, so the value used is the
  // value typed. 1000000000 is the first whole number too large.
  const Case cases[] = {
      {"", DecimalError::Empty},
      {" \t ", DecimalError::Empty},
      {"10,05", DecimalError::Comma},
      {"1,000.5", DecimalError::Comma},
      {"1e3", DecimalError::NotADecimal},
      {"0x10", DecimalError::NotADecimal},
      {"inf", DecimalError::NotADecimal},
      {"nan", DecimalError::NotADecimal},
      {"1.2.3", DecimalError::NotADecimal},
      {"-", DecimalError::NotADecimal},
      {".", DecimalError::NotADecimal},
      {"+-1", DecimalError::NotADecimal},
      {"1 000", DecimalError::NotADecimal},
      {"12a", DecimalError::NotADecimal},
      {"\xef\xbc\x91", DecimalError::NotADecimal},  // a full-width 1
      {"0.0000001", DecimalError::TooManyDecimals},
      {"-1.1234567", DecimalError::TooManyDecimals},
      {"1000000000", DecimalError::TooLarge},
      {"-1234567890.5", DecimalError::TooLarge},
  };
  for (const Case& c : cases) {
    DecimalError error{};
    EXPECT_FALSE(ParseDecimal(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_STREQ(DecimalErrorText(DecimalError::Comma), "a comma: the decimal separator is a point (10.050)");
}

TEST(GaugeDecimal, ShowsTheDigitsItWasTypedWith) {
  struct Case {
    Decimal value;
    const char* text;
  };
  // The second number is the fewest decimals to show, not the most: {2500000, 0} gives "2.5" and
  // {-1, 0} gives "-0.000001", since dropping digits would change the value. For -30000 the whole
  // part is 0, so the sign cannot come from that part alone: the text must still be "-0.030".
  for (const Case c : {Case{{10050000, 3}, "10.050"}, Case{{-30000, 3}, "-0.030"}, Case{{12000000, 0}, "12"},
                       Case{{1, 6}, "0.000001"}, Case{{-1, 0}, "-0.000001"}, Case{{0, 3}, "0.000"},
                       Case{{-999999999999999, 6}, "-999999999.999999"}, Case{{2500000, 0}, "2.5"}}) {
    EXPECT_EQ(FormatDecimal(c.value), c.text);
    const auto back = ParseDecimal(FormatDecimal(c.value));
    ASSERT_TRUE(back) << c.text;
    // Only the value is compared, as the count of decimals may grow: {2500000, 0} is written "2.5"
    // and comes back with one.
    EXPECT_EQ(back->millionths, c.value.millionths) << c.text;
  }
}

// The judgement's premise: what ShownMillionths counts is what the display
// prints, for any reading a calibration can make.
TEST(GaugeDecimal, ShownMillionthsAreTheDisplaysDigits) {
  // A fixed seed gives the same readings at each run with the same library, so a failure can be
  // repeated.
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int> count(-16777215, 16777215);
  std::uniform_real_distribution<double> gain(0.5, 2.0), offset(-100.0, 100.0);
  for (int i = 0; i < 200000; ++i) {
    // The largest reading is about 16777215 * 0.001 * 2 + 100, some 33654, so its text stays
    // within the nine whole digits that ParseDecimal takes.
    const double reading = count(random) * (i % 2 ? 0.001 : 0.0001) * gain(random) + offset(random);
    const auto shown = ParseDecimal(FormatFixed(reading));
    ASSERT_TRUE(shown) << FormatFixed(reading);
    // ASSERT stops at the first difference instead of printing up to 200000 of them.
    ASSERT_EQ(ShownMillionths(reading), shown->millionths) << FormatFixed(reading);
  }
  EXPECT_EQ(ShownMillionths(-0.0000004), 0);  // "-0.000000"
  EXPECT_EQ(ShownMillionths(0.0000005), 0);   // the double lies just below the half
  // Twelve whole digits, more than ParseDecimal takes from an operator. At 1e12 the count is
  // refused, although 1e18 millionths would still fit in 64 bits, so a caller has to expect
  // nullopt for finite readings too.
  EXPECT_EQ(ShownMillionths(999999999999.5), std::int64_t{999999999999500000});
  EXPECT_EQ(ShownMillionths(1e12), std::nullopt);
  EXPECT_EQ(ShownMillionths(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(ShownMillionths(-std::numeric_limits<double>::infinity()), std::nullopt);
}

// A text that does not parse is reported as a failure and then replaced by a default Decimal, so
// the test goes on without reading an empty optional.
Decimal D(const char* text) {
  const auto value = ParseDecimal(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Decimal{});
}

// An empty text leaves that limit out. A refused pair fails the test and gives a default
// Tolerance, which has no limits and judges nothing.
Tolerance Limits(const char* lower, const char* upper) {
  const auto t = ToleranceFromFields({.lower = lower, .upper = upper});
  EXPECT_TRUE(t) << lower << " " << upper;
  return t.value_or(Tolerance{});
}

// The tolerances carry their own signs and are added to the nominal: "20.000" with "-0.020" and
// "-0.007" gives 19.980 to 19.993, so the nominal itself may lie outside.
Tolerance Nominal(const char* nominal, const char* lowerTolerance, const char* upperTolerance) {
  const auto t =
      ToleranceFromFields({.nominal = nominal, .lowerTolerance = lowerTolerance, .upperTolerance = upperTolerance});
  EXPECT_TRUE(t) << nominal << " " << lowerTolerance << " " << upperTolerance;
  return t.value_or(Tolerance{});
}

constexpr auto B = Judgement::Below, W = Judgement::Within, A = Judgement::Above;
// No judgement at all, which is not the same as Within: the tests expect it for a reading that is
// not a number and for a tolerance without limits.
constexpr std::optional<Judgement> kNone;

// The limits themselves are within, and a reading is rounded to the six digits shown before it is
// compared. With the upper limit 10.05, a reading of 10.0500004 counts as 10050000 and is within,
// while 10.0500006 counts as 10050001 and is above.
TEST(GaugeTolerance, JudgesTheReadingAsTheDisplayShowsIt) {
  const Tolerance part = Limits("9.970", "10.050");
  const Tolerance drawing = Nominal("10.000", "-0.030", "+0.050");  // the same limits
  const Tolerance upperOnly = Limits("", "10.050"), lowerOnly = Limits("9.970", "");
  const Tolerance fit = Nominal("20.000", "-0.020", "-0.007");  // wholly below its nominal
  const Tolerance skew = Nominal("10", "-0.01", "0.2");         // 9.99 .. 10.2
  const Tolerance negative = Limits("-5.250", "-5.100");
  const Tolerance aroundZero = Limits("0", "0.002");
  const Tolerance narrow = Limits("1.005", "1.005");  // zero width
  const Tolerance calibrated = Limits("9.022705", "10");
  struct Case {
    const char* name;
    // A reference, and two cases at the end of the table bind it to temporaries. Those live as
    // long as the array because its braces bind them directly; the same cases copied into a vector
    // would be left with dangling references.
    const Tolerance& tolerance;
    double reading;
    std::optional<Judgement> judgement;
  };
  // Readings too large for ShownMillionths still fall on a side: 1e13 is above, -1e13 is below,
  // and infinity is within where there is no upper limit. So a nullopt from that function must not
  // simply be passed on as no judgement.
  const Case cases[] = {
      {"at the upper limit", part, 10.05, W},
      {"one step inside the upper limit", part, 10.049999, W},
      {"one step above the upper limit", part, 10.050001, A},
      {"one sensor step above the upper limit", part, 10051 * 0.001, A},
      {"shown as the upper limit, rounded down", part, 10.0500004, W},
      {"shown one step above, rounded up", part, 10.0500006, A},
      {"at the lower limit", part, 9.97, W},
      {"one step inside the lower limit", part, 9.970001, W},
      {"one step below the lower limit", part, 9.969999, B},
      {"one sensor step below the lower limit", part, 9969 * 0.001, B},
      {"the nominal", part, 10.0, W},
      {"drawing: at the upper limit", drawing, 10.05, W},
      {"drawing: one step above", drawing, 10.050001, A},
      {"drawing: at the lower limit", drawing, 9.97, W},
      {"drawing: one step below", drawing, 9.969999, B},
      {"no lower limit: far below", upperOnly, -1000.0, W},
      {"no lower limit: at the upper", upperOnly, 10.05, W},
      {"no lower limit: one step above", upperOnly, 10.050001, A},
      {"no upper limit: far above", lowerOnly, 1e6, W},
      {"no upper limit: at the lower", lowerOnly, 9.97, W},
      {"no upper limit: one step below", lowerOnly, 9.969999, B},
      {"fit: its nominal is above it", fit, 20.0, A},
      {"fit: at its upper limit", fit, 19.993, W},
      {"fit: one step above", fit, 19.993001, A},
      {"fit: at its lower limit", fit, 19.98, W},
      {"fit: one step below", fit, 19.979999, B},
      {"skew: one step below", skew, 9.989999, B},
      {"skew: at the lower", skew, 9.99, W},
      {"skew: at the upper", skew, 10.2, W},
      {"skew: one step above", skew, 10.200001, A},
      {"negative: at the lower", negative, -5.25, W},
      {"negative: one step below", negative, -5.250001, B},
      {"negative: one step inside the lower", negative, -5.249999, W},
      {"negative: at the upper", negative, -5.1, W},
      {"negative: one step above", negative, -5.099999, A},
      {"negative: one step inside the upper", negative, -5.100001, W},
      {"shown as -0.000000 at a lower limit 0", aroundZero, -0.0000004, W},
      {"shown as -0.000001", aroundZero, -0.0000006, B},
      // 10050 counts at 0.0001 are 1.0050000000000001 as a double, above the
      // double nearest 1.005: a comparison of doubles calls it above.
      {"a sensor reading shown as the limit, above it in binary", narrow, 10050 * 0.0001, W},
      {"zero width: one step above", narrow, 1.005001, A},
      {"zero width: one step below", narrow, 1.004999, B},
      // 9002 counts with k = 1.0023 are 9.0227046, shown as 9.022705.
      {"a calibrated reading shown as the limit, below it", calibrated, 9002 * 0.001 * 1.0023, W},
      {"beyond the millionths, above", part, 1e13, A},
      {"beyond the millionths, below", part, -1e13, B},
      {"infinite, with no upper limit", lowerOnly, std::numeric_limits<double>::infinity(), W},
      {"not a number", part, std::numeric_limits<double>::quiet_NaN(), kNone},
      {"no limit at all", Tolerance{}, 10.0, kNone},
      {"a nominal alone", Nominal("10.000", "", ""), 10.0, kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tolerance.Judge(c.reading), c.judgement) << c.name;
}

TEST(GaugeTolerance, NominalFormKeepsWhatWasTyped) {
  const Tolerance t = Nominal("10.000", "-0.03", "0.050");
  // A limit made from a nominal takes the larger count of decimals of the two: 10.000 has three
  // and -0.03 has two, so the limit is 9970000 with three, shown as 9.970. The tolerance itself
  // keeps the two it was typed with.
  EXPECT_EQ(t.lower(), (Decimal{9970000, 3}));
  EXPECT_EQ(t.upper(), (Decimal{10050000, 3}));
  EXPECT_EQ(t.nominal(), (Decimal{10000000, 3}));
  EXPECT_EQ(t.lowerTolerance(), (Decimal{-30000, 2}));
  // SameLimits looks at the values, not at the form or the digits typed, so 9.970 from a nominal
  // equals a typed "9.97". A limit present on one side only makes the two differ.
  EXPECT_TRUE(t.SameLimits(Limits("9.97", "10.05")));
  EXPECT_FALSE(t.SameLimits(Limits("9.97", "10.051")));
  EXPECT_FALSE(t.SameLimits(Limits("9.97", "")));
  EXPECT_FALSE(Tolerance{}.SameLimits(Limits("", "10.05")));
  // Crossed limits give no tolerance: 10.1 lies above 10.05, and below that 10 + 0.05 lies above
  // 10 + 0.03. Equal limits are accepted, as the zero width cases show.
  EXPECT_EQ(Tolerance::FromLimits(D("10.1"), D("10.05")), std::nullopt);
  EXPECT_EQ(Tolerance::FromNominal(D("10"), D("0.05"), D("0.03")), std::nullopt);
  EXPECT_STREQ(JudgementName(Judgement::Below), "below");
  EXPECT_STREQ(JudgementName(Judgement::Within), "within");
  EXPECT_STREQ(JudgementName(Judgement::Above), "above");
}

TEST(GaugeToleranceFields, RefusesNamingTheField) {
  using F = ToleranceField;
  struct Case {
    ToleranceFields fields;
    F field;
    const char* message;
  };
  // When the two forms are mixed, the field named is the limit, not the nominal or tolerance
  // beside it. When the limits cross, it is the lower field of the form in use. The message shows
  // the computed limits, so 10.000 with 0.05 reads 10.050. Designated initializers must follow the
  // order in which the members are declared, and the fields left out stay empty.
  const Case cases[] = {
      {{.nominal = "10", .upperTolerance = "0,05"},
       F::UpperTolerance,
       "upper tolerance: a comma: the decimal separator is a point (10.050)"},
      {{.nominal = "ten"}, F::Nominal, "nominal: not a decimal number (digits, a sign and one point)"},
      {{.lower = "9.9700001"}, F::Lower, "lower limit: more than six digits after the point"},
      {{.nominal = "10", .lower = "9"}, F::Lower, "a nominal with tolerances, or the limits: not both"},
      {{.lowerTolerance = "-0.03", .upper = "10"}, F::Upper, "a nominal with tolerances, or the limits: not both"},
      {{.upperTolerance = "0.05"}, F::UpperTolerance, "a tolerance needs a nominal"},
      {{.lower = "10.1", .upper = "10.05"}, F::Lower, "the lower limit 10.1 lies above the upper limit 10.05"},
      {{.nominal = "10.000", .lowerTolerance = "0.05", .upperTolerance = "0.03"},
       F::LowerTolerance,
       "the lower limit 10.050 lies above the upper limit 10.030"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a field or message from the case before cannot pass for this
    // one's.
    ToleranceProblem problem;
    EXPECT_FALSE(ToleranceFromFields(c.fields, &problem)) << c.message;
    EXPECT_EQ(problem.field, c.field) << c.message;
    EXPECT_EQ(problem.message, c.message);
  }
  // Blank fields are not an error: the result has a value but no limits. A caller therefore has
  // two questions to ask, whether there is a tolerance and whether it judges.
  const auto none = ToleranceFromFields({.nominal = " ", .lower = "\t"});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->judges());
}

TEST(GaugeToleranceText, KeepsTheTypedFormBetweenRuns) {
  struct Case {
    ToleranceFields fields;
    const char* text;
  };
  // The digits are kept as typed but a plus sign is not: "+0.050" is written as 0.050. A tolerance
  // without anything in it becomes an empty text, and a nominal alone is kept although it judges
  // nothing.
  const Case cases[] = {
      {{}, ""},
      {{.nominal = "10.000", .lowerTolerance = "-0.030", .upperTolerance = "+0.050"},
       "nominal=10.000 lower-tol=-0.030 upper-tol=0.050"},
      {{.nominal = "20", .upperTolerance = "-0.007"}, "nominal=20 upper-tol=-0.007"},
      {{.nominal = "10.5"}, "nominal=10.5"},
      {{.lower = "9.970", .upper = "10.050"}, "lower=9.970 upper=10.050"},
      {{.upper = "-5.1"}, "upper=-5.1"},
  };
  for (const Case& c : cases) {
    const auto t = ToleranceFromFields(c.fields);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(ToleranceToText(*t), c.text);
    std::string error;
    const auto back = ToleranceFromText(c.text, &error);
    ASSERT_TRUE(back) << c.text << ": " << error;
    EXPECT_EQ(ToleranceToText(*back), c.text);
    EXPECT_TRUE(back->SameLimits(*t)) << c.text;
    // SameLimits cannot tell the forms apart: "nominal=20 upper-tol=-0.007" has the same limits as
    // "upper=19.993". The nominal and both tolerances are compared as well, so that a lost form is
    // noticed.
    EXPECT_EQ(back->nominal(), t->nominal()) << c.text;
    EXPECT_EQ(back->lowerTolerance(), t->lowerTolerance()) << c.text;
    EXPECT_EQ(back->upperTolerance(), t->upperTolerance()) << c.text;
  }
  // Neither the order of the items nor extra spaces around them matter.
  const auto spaced = ToleranceFromText("  upper=10.05   lower=9.97 ");
  ASSERT_TRUE(spaced);
  EXPECT_TRUE(spaced->SameLimits(Limits("9.97", "10.05")));
}

TEST(GaugeToleranceText, RefusesAStoredTextItDidNotWrite) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A bare "nominal" without "=" counts as an unknown item, while "upper=" is a known one that
  // lacks its value. Values that are read but refused give the same messages as the typed fields.
  // In the quoting, 26 letters are cut to 24 with "..." after them, and exactly 24 stay whole. The
  // count is of characters, not bytes: a Chinese character takes three bytes in UTF-8, so 24 bytes
  // would hold only eight.
  for (const Case c : {Case{"nominal=10 nominal=11", "\"nominal\" twice"}, Case{"width=3", "unknown item \"width=3\""},
                       Case{"nominal", "unknown item \"nominal\""}, Case{"upper=", "\"upper\" without a value"},
                       Case{"lower=10,5", "lower limit: a comma: the decimal separator is a point (10.050)"},
                       Case{"lower=2 upper=1", "the lower limit 2 lies above the upper limit 1"},
                       Case{"lower-tol=-1", "a tolerance needs a nominal"},
                       // A long item is quoted by its first 24 characters, cut between characters.
                       Case{"abcdefghijklmnopqrstuvwxyz", "unknown item \"abcdefghijklmnopqrstuvwx...\""},
                       Case{"abcdefghijklmnopqrstuvwx", "unknown item \"abcdefghijklmnopqrstuvwx\""},
                       Case{"公差公差公差公差公差公差公差公差公差公差公差公差公差",
                            "unknown item \"公差公差公差公差公差公差公差公差公差公差公差公差...\""}}) {
    std::string error;
    EXPECT_FALSE(ToleranceFromText(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace movra::gauge
