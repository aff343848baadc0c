// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_json.h"

#include <charconv>
#include <cmath>

#include "number_text.h"

namespace movra::gauge {
namespace {

// The display's text without its trailing zeros, keeping one digit after
// the point: "10.010000" -> "10.01", "-3.000000" -> "-3.0".
std::string DisplayNumber(double value) {
  std::string text = FormatFixed(value);
  const auto point = text.find('.');
  std::size_t end = text.size();
  while (end > point + 2 && text[end - 1] == '0') --end;
  text.resize(end);
  return text;
}

// Six significant digits ("0.00121", "1.33333", "1.22474e-07"), with a
// point where it would have none ("2" -> "2.0").
std::string SignificantNumber(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  std::string out(text, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

void Member(std::string& json, const char* name, const std::string& value) {
  json += json.size() > 1 ? ",\"" : "\"";
  json += name;
  json += "\":";
  json += value;
}

// JSON has no infinity or NaN: a value that is not finite is undefined.
std::string Or(const std::optional<double>& value, std::string (*format)(double)) {
  return value && std::isfinite(*value) ? format(*value) : "null";
}

}  // namespace

std::string JudgementJson(Judgement judgement) {
  return std::string("\"judgement\":\"") + JudgementName(judgement) + "\"";
}

std::string SummaryJson(const GaugeSummary& s) {
  auto limit = [](const std::optional<Decimal>& d) -> std::optional<double> {
    if (!d) return std::nullopt;
    return ToDouble(*d);
  };
  std::string json = "{";
  Member(json, "count", std::to_string(s.count));
  Member(json, "mean", Or(s.mean, DisplayNumber));
  Member(json, "sigma", Or(s.sigma, SignificantNumber));
  Member(json, "min", Or(s.min, DisplayNumber));
  Member(json, "max", Or(s.max, DisplayNumber));
  Member(json, "range", Or(s.range, DisplayNumber));
  Member(json, "lower", Or(limit(s.lower), DisplayNumber));
  Member(json, "upper", Or(limit(s.upper), DisplayNumber));
  Member(json, "cp", Or(s.cp, SignificantNumber));
  Member(json, "cpk", Or(s.cpk, SignificantNumber));
  Member(json, "below", std::to_string(s.below));
  Member(json, "above", std::to_string(s.above));
  return json + "}";
}

}  // namespace movra::gauge
