// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movra::gauge {

// A number as the operator types it (a nominal, a tolerance, a limit), held
// exactly in millionths of the display unit: the display shows a reading
// with six decimals ("%f"), so a millionth is its last digit.
//
// At most nine digits before the point: a value, or the sum of a nominal
// and a tolerance, then stays below 2^53 millionths, so it is exact as a
// double too (and differences of limits cannot overflow).
struct Decimal {
  std::int64_t millionths = 0;
  int decimals = 0;  // digits after the point as typed, 0..6: 10.050 keeps three

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

inline constexpr int kMaxDecimals = 6;
inline constexpr int kMaxIntegerDigits = 9;

enum class DecimalError {
  Empty,            // nothing but white space
  Comma,            // a decimal comma (10,05): the separator is a point
  NotADecimal,      // anything but a sign, digits and one point
  TooManyDecimals,  // more than six digits after the point
  TooLarge,         // more than nine digits before the point
};
// The operator's words for it: "more than six digits after the point".
const char* DecimalErrorText(DecimalError error);

// Reads what the operator typed: white space around it, an optional sign,
// digits with at most one point ("10.050", "-0.03", "+.5", "12"). No
// exponent, no hexadecimal, no thousands separator, never a comma, whatever
// the locale. nullopt, with *error set, when it is not such a number.
std::optional<Decimal> ParseDecimal(std::string_view text, DecimalError* error = nullptr);

// With the decimals it was typed with: "10.050", "-0.030", "12"; the value
// exactly, with more decimals if it has them.
std::string FormatDecimal(const Decimal& value);

inline double ToDouble(const Decimal& value) { return static_cast<double>(value.millionths) / 1e6; }

// The sum of a nominal and a tolerance, exact, with the more decimals of the two.
Decimal Add(const Decimal& a, const Decimal& b);

// A reading as the display shows it, in millionths: the digits of "%f"
// (FormatFixed) read as an integer, so 9.0227046 counts as 9022705 and
// -0.0000004 ("-0.000000") as 0. nullopt for a value that is not finite or
// whose millionths do not fit (|value| of 10^12 or more).
std::optional<std::int64_t> ShownMillionths(double reading);

}  // namespace movra::gauge
