// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "decimal.h"

namespace movra::gauge {

enum class Judgement { Below, Within, Above };
// "below", "within", "above": the words of movra-cli and the MQTT payload.
const char* JudgementName(Judgement judgement);

// A part's tolerance: a lower and an upper limit, either of which may be
// absent. The operator gives it either as the limits themselves, or as a
// nominal with a lower and an upper tolerance, signed as a drawing writes
// them: 10.000 -0.030/+0.050 has the limits 9.970 and 10.050, and a fit
// such as 20.000 -0.020/-0.007 lies wholly below its nominal. Both forms are
// kept as given, so that the front ends show and store what was typed.
//
// A reading is judged on the value the display shows, its six decimals: a
// reading shown as 10.050000 is within an upper limit of 10.050 whatever
// binary fraction the calibration left beyond the sixth decimal, and
// 10.050001 is above it. A limit value itself is within.
class Tolerance {
 public:
  // No limit at all: nothing is judged.
  Tolerance() = default;

  // nullopt when the lower limit lies above the upper one (equal limits are
  // a tolerance of zero width, and allowed).
  static std::optional<Tolerance> FromLimits(std::optional<Decimal> lower, std::optional<Decimal> upper);
  // The limits are nominal + lowerTolerance and nominal + upperTolerance; an
  // absent tolerance is no limit on that side. A nominal alone judges
  // nothing, but is kept.
  static std::optional<Tolerance> FromNominal(Decimal nominal, std::optional<Decimal> lowerTolerance,
                                              std::optional<Decimal> upperTolerance);

  // Whether there is any limit to judge against.
  bool judges() const { return m_lower || m_upper; }
  // The limits in force, exact.
  const std::optional<Decimal>& lower() const { return m_lower; }
  const std::optional<Decimal>& upper() const { return m_upper; }
  // The nominal form as given; all absent in the limits form.
  const std::optional<Decimal>& nominal() const { return m_nominal; }
  const std::optional<Decimal>& lowerTolerance() const { return m_lowerTolerance; }
  const std::optional<Decimal>& upperTolerance() const { return m_upperTolerance; }

  // nullopt when there is no limit, or the value is not a number. A reading
  // too large for the display's millionths (10^12 and more) lies beyond
  // every limit an operator can type, on the side of its sign.
  std::optional<Judgement> Judge(double reading) const;
  // The same for a value already in the display's millionths.
  std::optional<Judgement> JudgeShown(std::int64_t shownMillionths) const;

  // The same limits: what the judgements, the counts and Cp/Cpk depend on
  // (10.05 and 10.050, or a nominal form and its limits, are the same).
  bool SameLimits(const Tolerance& other) const;

 private:
  std::optional<Decimal> m_lower, m_upper;
  std::optional<Decimal> m_nominal, m_lowerTolerance, m_upperTolerance;
};

// The limits in force as the gauge panel's label shows them, and movra-cli
// says them: "limits 9.970 to 10.050", "lower limit 9.970, no upper limit",
// "no limit: nothing is judged".
std::string DescribeLimits(const Tolerance& tolerance);
// Both limits, and the same: only a reading of exactly that value is within
// (a band of no width, as a slip such as --lower-tol 0.01 --upper-tol 0.01
// gives).
bool HasNoWidth(const Tolerance& tolerance);

}  // namespace movra::gauge
