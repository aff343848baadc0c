// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolerance.h"

#include <cmath>

namespace movra::gauge {
namespace {

// Builds a tolerance from its limits or from a nominal, and judges readings against it in whole
// millionths, which compare exactly. FromNominal adds up its limits and hands them to FromLimits,
// so that one order check serves both forms. Judge converts a reading to its shown millionths and
// leaves the comparison to JudgeShown.
bool SameValue(const std::optional<Decimal>& a, const std::optional<Decimal>& b) {
  return a.has_value() == b.has_value() && (!a || a->millionths == b->millionths);
}

}  // namespace

const char* JudgementName(Judgement judgement) {
  switch (judgement) {
    case Judgement::Below:
      return "below";
    case Judgement::Within:
      return "within";
    case Judgement::Above:
      break;
  }
  return "above";
}

std::optional<Tolerance> Tolerance::FromLimits(std::optional<Decimal> lower, std::optional<Decimal> upper) {
  if (lower && upper && lower->millionths > upper->millionths) return std::nullopt;
  Tolerance t;
  t.m_lower = lower;
  t.m_upper = upper;
  return t;
}

std::optional<Tolerance> Tolerance::FromNominal(Decimal nominal, std::optional<Decimal> lowerTolerance,
                                                std::optional<Decimal> upperTolerance) {
  std::optional<Decimal> lower, upper;
  // The tolerance carries its own sign and is added on both sides: 10.000 with -0.030 gives 9.970.
  if (lowerTolerance) lower = Add(nominal, *lowerTolerance);
  if (upperTolerance) upper = Add(nominal, *upperTolerance);
  auto t = FromLimits(lower, upper);
  if (!t) return std::nullopt;
  // FromLimits fills in only the limits, so the typed form is added once they are accepted.
  t->m_nominal = nominal;
  t->m_lowerTolerance = lowerTolerance;
  t->m_upperTolerance = upperTolerance;
  return t;
}

std::optional<Judgement> Tolerance::JudgeShown(std::int64_t shown) const {
  if (!judges()) return std::nullopt;
  // Strict comparisons keep the limit itself within: against an upper limit of 10050000, 10050000
  // is Within and 10050001 is Above.
  if (m_lower && shown < m_lower->millionths) return Judgement::Below;
  if (m_upper && shown > m_upper->millionths) return Judgement::Above;
  return Judgement::Within;
}

std::optional<Judgement> Tolerance::Judge(double reading) const {
  // NaN has to leave here: it fails the test for a negative reading below and would be judged as a
  // huge positive one.
  if (!judges() || std::isnan(reading)) return std::nullopt;
  if (const auto shown = ShownMillionths(reading)) return JudgeShown(*shown);
  // Limits are below 2 * 10^9: a reading this far out is beyond them.
  if (reading < 0) return m_lower ? Judgement::Below : Judgement::Within;
  // Without a limit on the side where the reading overshoots, it is within, however large.
  return m_upper ? Judgement::Above : Judgement::Within;
}

bool Tolerance::SameLimits(const Tolerance& other) const {
  return SameValue(m_lower, other.m_lower) && SameValue(m_upper, other.m_upper);
}

std::string DescribeLimits(const Tolerance& t) {
  const auto& low = t.lower();
  const auto& high = t.upper();
  if (low && high) return "limits " + FormatDecimal(*low) + " to " + FormatDecimal(*high);
  if (low) return "lower limit " + FormatDecimal(*low) + ", no upper limit";
  if (high) return "upper limit " + FormatDecimal(*high) + ", no lower limit";
  return "no limit: nothing is judged";
}

bool HasNoWidth(const Tolerance& t) {
  return t.lower() && t.upper() && t.lower()->millionths == t.upper()->millionths;
}

}  // namespace movra::gauge
