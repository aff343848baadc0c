// SPDX-License-Identifier: GPL-3.0-or-later
#include "summary_text.h"

#include <charconv>
#include <cmath>

#include "number_text.h"

namespace movra::gauge {

// Turns an optional figure into display text; an absent value and a non-finite one both become the
// dash.
std::string FixedText(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? FormatFixed(*value) : kUndefinedText;
}

std::string SignificantText(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return kUndefinedText;
  char text[32];
  // Six significant digits, trailing zeros dropped: 0.00121 stays as it is, 0.0000121 becomes
  // 1.21e-05. The longest result has 13 characters, so the buffer always suffices.
  const auto end = std::to_chars(text, text + sizeof text, *value, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

std::string RatioText(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return kUndefinedText;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 2).ptr;
  return std::string(text, end);
}

}  // namespace movra::gauge
