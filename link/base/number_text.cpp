// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace movra {

std::string FormatFixed(double value) {
  // 1e308 with six decimals needs 316 characters.
  char text[340];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

namespace {

bool HexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether a number that from_chars found out of range is too large (else
// too small): only the power of its leading digit tells, from the digits
// before the point or the zeros after it, and the exponent. Out of range
// means above 1e308 or below 1e-323, so a value of 1 or more is too large.
// "1" and 400 zeros with "e-10" is 1e390. Hex: digits of 4 bits, the
// exponent a power of 2.
bool TooLarge(const char* p, const char* end, bool hex) {
  constexpr long long kCap = 1'000'000'000;  // far beyond any exponent that matters
  const auto digit = [hex](char c) { return hex ? HexDigit(c) : c >= '0' && c <= '9'; };
  while (p < end && *p == '0') ++p;
  long long integer = 0, zeros = 0;
  while (p < end && digit(*p)) ++p, integer = std::min(integer + 1, kCap);
  if (p < end && *p == '.') {
    ++p;
    if (integer == 0)
      while (p < end && *p == '0') ++p, zeros = std::min(zeros + 1, kCap);
    while (p < end && digit(*p)) ++p;
  }
  long long exponent = 0;
  if (p < end && (*p | 0x20) == (hex ? 'p' : 'e')) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    while (p < end && *p >= '0' && *p <= '9') exponent = std::min(exponent * 10 + (*p++ - '0'), kCap);
    if (negative) exponent = -exponent;
  }
  const long long lead = integer > 0 ? integer - 1 : -(zeros + 1);
  return lead * (hex ? 4 : 1) + exponent >= 0;
}

}  // namespace

const char* ScanNumber(const char* begin, const char* end, double* value) {
  const char* p = begin;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // from_chars takes neither a '+' nor the "0x" that strtod accepts. "0x"
  // needs a hex digit after it, or after its point; else it is the 0 alone.
  auto format = std::chars_format::general;
  if (end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x' &&
      (HexDigit(p[2]) || (p[2] == '.' && end - p > 3 && HexDigit(p[3])))) {
    format = std::chars_format::hex;
    p += 2;
  }
  if (p < end && (*p == '+' || *p == '-')) return nullptr;  // "--1" is no number
  // libstdc++ 12 reads the hex exponent "p+-3" as p-3; strtod ends the
  // number before a 'p' without a sign and digits of its own.
  const char* last = end;
  if (format == std::chars_format::hex) {
    const char* q = p;
    while (q < end && HexDigit(*q)) ++q;
    if (q < end && *q == '.')
      for (++q; q < end && HexDigit(*q);) ++q;
    if (q < end && (*q | 0x20) == 'p') {
      const char* digits = q + 1 < end && (q[1] == '+' || q[1] == '-') ? q + 2 : q + 1;
      if (digits == end || *digits < '0' || *digits > '9') last = q;
    }
  }
  double magnitude = 0;
  const auto result = std::from_chars(p, last, magnitude, format);
  if (result.ec == std::errc::result_out_of_range) {
    // As strtod: too large is infinite, too small is zero.
    magnitude = TooLarge(p, result.ptr, format == std::chars_format::hex) ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc()) {
    return nullptr;
  }
  *value = negative ? -magnitude : magnitude;
  return result.ptr;
}

}  // namespace movra
