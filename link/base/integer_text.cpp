// SPDX-License-Identifier: GPL-3.0-or-later
#include "integer_text.h"

#include <cstdint>
#include <limits>

namespace movra {

std::int32_t ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a magnitude in 64 bits and capped just past the int32 range.
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kCap) magnitude = kCap;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);  // -kCap is exactly INT32_MIN
}

std::int32_t RecordIntervalMs(std::string_view text) {
  const std::int32_t n = ParseLeadingInt(text);
  // The unsigned form of "51 <= n <= 35999999".
  return static_cast<std::uint32_t>(n) - 51u <= 35999948u ? n : 50;
}

}  // namespace movra
