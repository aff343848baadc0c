// SPDX-License-Identifier: GPL-3.0-or-later
#include "decimal.h"

#include <charconv>
#include <cmath>

namespace movra::gauge {
namespace {

// Turns typed text into whole millionths and back, and puts a measured double on that same integer
// scale, so values can be compared without binary rounding. ParseDecimal keeps the count of typed
// decimals beside the value; Add passes on the larger count and FormatDecimal takes it as the
// least number to print. This table scales between a shorter fraction and six digits, so its index
// must stay within 0 to kMaxDecimals.
constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* DecimalErrorText(DecimalError error) {
  switch (error) {
    case DecimalError::Empty:
      return "no number";
    case DecimalError::Comma:
      return "a comma: the decimal separator is a point (10.050)";
    case DecimalError::NotADecimal:
      return "not a decimal number (digits, a sign and one point)";
    case DecimalError::TooManyDecimals:
      return "more than six digits after the point";
    case DecimalError::TooLarge:
      break;
  }
  return "more than nine digits before the point";
}

// The digits before and after the point are gathered as two integers and joined at the end. After
// the comma search, the first problem from the left decides the error; on success *error is left
// as it was.
std::optional<Decimal> ParseDecimal(std::string_view text, DecimalError* error) {
  auto fail = [error](DecimalError why) -> std::optional<Decimal> {
    if (error) *error = why;
    return std::nullopt;
  };
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return fail(DecimalError::Empty);
  // A comma anywhere is the one mistake worth its own words: a German or
  // Russian keyboard's decimal separator.
  if (text.find(',') != std::string_view::npos) return fail(DecimalError::Comma);

  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  std::int64_t integer = 0, fraction = 0;
  int integerDigits = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      // A second point fails the test above and ends as NotADecimal.
      point = true;
    } else if (!IsDigit(c)) {
      return fail(DecimalError::NotADecimal);
    } else if (point) {
      // Checked before the digit is added, which keeps the table index below from going negative.
      // Trailing zeros count too: 1.0000000 is refused.
      if (++decimals > kMaxDecimals) return fail(DecimalError::TooManyDecimals);
      fraction = fraction * 10 + (c - '0');
    } else {
      // Leading zeros are no digits of the value: 0000012.5 is 12.5.
      if (integerDigits > 0 || c != '0') ++integerDigits;
      if (integerDigits > kMaxIntegerDigits) return fail(DecimalError::TooLarge);
      integer = integer * 10 + (c - '0');
    }
  }
  const bool digits = text.find_first_of("0123456789") != std::string_view::npos;
  if (!digits) return fail(DecimalError::NotADecimal);  // "-", ".", "+."
  // For "10.05" the integer is 10, the fraction 5 and decimals 2: 10 * 1000000 + 5 * 10000 =
  // 10050000.
  const std::int64_t magnitude = integer * 1000000 + fraction * kPowersOfTen[kMaxDecimals - decimals];
  return Decimal{negative ? -magnitude : magnitude, decimals};
}

std::string FormatDecimal(const Decimal& value) {
  const std::int64_t magnitude = value.millionths < 0 ? -value.millionths : value.millionths;
  // Clamped to index the table, then raised until no nonzero digit would be cut: 10050000 with one
  // decimal leaves 50000, so it prints as 10.05.
  int decimals = value.decimals < 0 ? 0 : value.decimals > kMaxDecimals ? kMaxDecimals : value.decimals;
  while (decimals < kMaxDecimals && magnitude % kPowersOfTen[kMaxDecimals - decimals] != 0) ++decimals;
  std::string text = value.millionths < 0 ? "-" : "";
  text += std::to_string(magnitude / 1000000);
  if (decimals > 0) {
    // The added million keeps the leading zeros: 50000 becomes "1050000", and three digits from
    // index 1 give "050".
    const std::string fraction = std::to_string(magnitude % 1000000 + 1000000);  // "1" and six digits
    text += '.';
    text.append(fraction, 1, static_cast<std::size_t>(decimals));
  }
  return text;
}

Decimal Add(const Decimal& a, const Decimal& b) {
  return Decimal{a.millionths + b.millionths, a.decimals > b.decimals ? a.decimals : b.decimals};
}

std::optional<std::int64_t> ShownMillionths(double reading) {
  if (!(std::fabs(reading) < 1e12)) return std::nullopt;  // also NaN
  // The same conversion as FormatFixed, into a buffer of our own: this runs
  // for every reading. At most "-999999999999.999999" and a carry digit.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, reading, std::chars_format::fixed, kMaxDecimals).ptr;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::int64_t millionths = 0;
  // Six decimals are written each time, so skipping the point leaves millionths: "-0.030000" gives
  // 30000, negated below.
  for (; p < end; ++p)
    if (*p != '.') millionths = millionths * 10 + (*p - '0');
  return negative ? -millionths : millionths;
}

}  // namespace movra::gauge
