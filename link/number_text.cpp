// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_text.h"

#include <charconv>
#include <cmath>

namespace movra {

std::string FormatFixed(double value) {
  // 1e308 with six decimals needs 316 characters.
  char text[340];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

const char* ScanNumber(const char* begin, const char* end, double* value) {
  const char* p = begin;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // from_chars takes neither a '+' nor the "0x" that scanf accepts.
  auto format = std::chars_format::general;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (std::isxdigit(static_cast<unsigned char>(p[2])) || p[2] == '.')) {
    format = std::chars_format::hex;
    p += 2;
  }
  if (p < end && (*p == '+' || *p == '-')) return nullptr;  // "--1" is no number
  double magnitude = 0;
  const auto result = std::from_chars(p, end, magnitude, format);
  if (result.ec == std::errc::result_out_of_range) {
    // As scanf: too large is infinite, too small is zero.
    const char exponent = format == std::chars_format::hex ? 'p' : 'e';
    bool tiny = false;
    for (const char* q = p; q + 1 < result.ptr; ++q)
      if ((*q | 0x20) == exponent) tiny = q[1] == '-';
    magnitude = tiny ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    return nullptr;
  }
  *value = negative ? -magnitude : magnitude;
  return result.ptr;
}

}  // namespace movra
