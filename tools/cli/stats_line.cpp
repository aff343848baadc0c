// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats_line.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "number_text.h"

namespace movra::cli {
namespace {

// Builds the statistics line: StatsLine joins the fields in a fixed order, and Number turns each
// figure other than a count into text, with the precision its Form asks for.
enum class Form { Display, Significant, Ratio };

std::string Number(const std::optional<double>& value, Form form) {
  // Infinity and NaN come out as "-" just like an absent value, so the field keeps its place in
  // the line.
  if (!value || !std::isfinite(*value)) return "-";
  if (form == Form::Display) return FormatFixed(*value);
  char text[32];
  const auto end = form == Form::Significant
                       ? std::to_chars(text, text + sizeof text, *value, std::chars_format::general, 6).ptr
                       : std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 2).ptr;
  // to_chars writes no terminating zero; the end pointer it returns marks where the text stops.
  return std::string(text, end);
}

}  // namespace

std::string StatsLine(const gauge::GaugeSummary& s) {
  std::string line = "stats: count " + std::to_string(s.count) + ", mean " + Number(s.mean, Form::Display) +
                     ", sigma " + Number(s.sigma, Form::Significant) + ", min " + Number(s.min, Form::Display) +
                     ", max " + Number(s.max, Form::Display) + ", range " + Number(s.range, Form::Display);
  if (s.lower && s.upper)
    line += ", cp " + Number(s.cp, Form::Ratio) + ", cpk " + Number(s.cpk, Form::Ratio);
  if (s.lower) line += ", below " + std::to_string(s.below);
  if (s.upper) line += ", above " + std::to_string(s.above);
  return line;
}

}  // namespace movra::cli
