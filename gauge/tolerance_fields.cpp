// SPDX-License-Identifier: GPL-3.0-or-later
#include "tolerance_fields.h"

#include <array>

namespace movra::gauge {
namespace {

// Converts a tolerance between typed fields, the Tolerance itself and one line of settings text.
// The table kFields ties each field to its words, its key and its string, and the conversions loop
// over it. Settings text is first split into fields and then goes through ToleranceFromFields, so
// that a stored tolerance meets the same checks as a typed one.
struct FieldName {
  ToleranceField field;
  const char* words;  // in a message
  const char* key;    // in the settings text: movra-cli's option names
  std::string ToleranceFields::*text;
};
// The order counts: ToleranceFromFields unpacks its parsed values by position in this table, and
// ToleranceToText writes its items in this order.
constexpr std::array<FieldName, 5> kFields{{
    {ToleranceField::Nominal, "nominal", "nominal", &ToleranceFields::nominal},
    {ToleranceField::LowerTolerance, "lower tolerance", "lower-tol", &ToleranceFields::lowerTolerance},
    {ToleranceField::UpperTolerance, "upper tolerance", "upper-tol", &ToleranceFields::upperTolerance},
    {ToleranceField::Lower, "lower limit", "lower", &ToleranceFields::lower},
    {ToleranceField::Upper, "upper limit", "upper", &ToleranceFields::upper},
}};

bool Blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// An item of a damaged text as a reason quotes it: its first 24 characters
// (UTF-8, cut between characters) and "..." for the rest, so that the
// reason stays a few words long whatever the text holds (random bytes).
std::string Quoted(std::string_view item) {
  constexpr int kShown = 24;
  std::size_t end = 0;
  // Each round moves end by at least one byte, even on a stray continuation byte, so damaged text
  // cannot stall the loop. Characters are counted, not bytes: 24 two-byte characters take 48
  // bytes.
  for (int n = 0; end < item.size() && n < kShown; ++n) {
    ++end;  // a character's first byte, then its continuation bytes (10xxxxxx)
    while (end < item.size() && (static_cast<unsigned char>(item[end]) & 0xC0) == 0x80) ++end;
  }
  return "\"" + std::string(item.substr(0, end)) + (end < item.size() ? "...\"" : "\"");
}

// Always returns nullopt, so that a caller can report and leave in one statement; problem may be
// null.
std::optional<Tolerance> Refuse(ToleranceProblem* problem, ToleranceField field, std::string message) {
  if (problem) *problem = ToleranceProblem{field, std::move(message)};
  return std::nullopt;
}

const FieldName& NameOf(ToleranceField field) {
  for (const FieldName& f : kFields)
    if (f.field == field) return f;
  // Reached only by a value outside the enumeration, since the table has an entry for each
  // enumerator.
  return kFields.front();
}

}  // namespace

const char* ToleranceFieldKey(ToleranceField field) { return NameOf(field).key; }

std::string& TextOf(ToleranceFields& fields, ToleranceField field) { return fields.*NameOf(field).text; }

std::optional<Tolerance> ToleranceFromFields(const ToleranceFields& fields, ToleranceProblem* problem) {
  std::array<std::optional<Decimal>, kFields.size()> values;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const std::string& text = fields.*kFields[i].text;
    // A blank field stays nullopt, which the checks below read as not given.
    if (Blank(text)) continue;
    DecimalError error{};
    values[i] = ParseDecimal(text, &error);
    if (!values[i])
      return Refuse(problem, kFields[i].field, std::string(kFields[i].words) + ": " + DecimalErrorText(error));
  }
  // These names follow the order of kFields; a change there must be made here too.
  const auto& [nominal, lowerTolerance, upperTolerance, lower, upper] = values;
  const bool nominalForm = nominal || lowerTolerance || upperTolerance;
  if (nominalForm && (lower || upper))
    return Refuse(problem, lower ? ToleranceField::Lower : ToleranceField::Upper,
                  "a nominal with tolerances, or the limits: not both");
  if (!nominal && (lowerTolerance || upperTolerance))
    return Refuse(problem, lowerTolerance ? ToleranceField::LowerTolerance : ToleranceField::UpperTolerance,
                  "a tolerance needs a nominal");
  // The checks above leave one form at most, so the nominal alone decides. With every field blank,
  // FromLimits gets two absent limits and returns a tolerance that judges nothing.
  auto tolerance =
      nominal ? Tolerance::FromNominal(*nominal, lowerTolerance, upperTolerance) : Tolerance::FromLimits(lower, upper);
  if (!tolerance) {
    // Only both limits together can be wrong, and only in their order.
    const Decimal low = nominal ? Add(*nominal, *lowerTolerance) : *lower;
    // Both operands exist here, as FromLimits refuses only when both limits are present. A nominal
    // of 10.000 with 0.050 and -0.030 gives a low of 10.050 and a high of 9.970.
    const Decimal high = nominal ? Add(*nominal, *upperTolerance) : *upper;
    return Refuse(problem, nominal ? ToleranceField::LowerTolerance : ToleranceField::Lower,
                  "the lower limit " + FormatDecimal(low) + " lies above the upper limit " + FormatDecimal(high));
  }
  return tolerance;
}

ToleranceFields FieldsOf(const Tolerance& tolerance) {
  ToleranceFields fields;
  auto put = [](std::string& text, const std::optional<Decimal>& value) {
    if (value) text = FormatDecimal(*value);
  };
  // Only the typed form is filled in. Adding the limits worked out from a nominal would make
  // ToleranceFromFields refuse the result as both forms at once.
  if (tolerance.nominal()) {
    put(fields.nominal, tolerance.nominal());
    put(fields.lowerTolerance, tolerance.lowerTolerance());
    put(fields.upperTolerance, tolerance.upperTolerance());
  } else {
    put(fields.lower, tolerance.lower());
    put(fields.upper, tolerance.upper());
  }
  return fields;
}

std::string ToleranceToText(const Tolerance& tolerance) {
  const ToleranceFields fields = FieldsOf(tolerance);
  std::string text;
  for (const FieldName& f : kFields) {
    const std::string& value = fields.*f.text;
    if (value.empty()) continue;
    if (!text.empty()) text += ' ';
    text += f.key;
    text += '=';
    text += value;
  }
  return text;
}

// Empty text, or spaces alone, skips the loop's work and gives a tolerance without limits; nullopt
// is kept for text that is refused.
std::optional<Tolerance> ToleranceFromText(std::string_view text, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<Tolerance> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  ToleranceFields fields;
  std::array<bool, kFields.size()> seen{};
  while (!text.empty()) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    // For the last item find returns npos, and substr then takes all that is left. From
    // "lower=9.970 upper=10.050" the first item is "lower=9.970", with the key "lower" and index 3
    // in the table.
    const std::string_view item = text.substr(0, text.find(' '));
    text.remove_prefix(item.size());
    const auto equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    std::size_t i = 0;
    while (i < kFields.size() && key != kFields[i].key) ++i;
    // Both tests are needed: a bare "nominal" without an equals sign is itself a known key.
    if (equals == std::string_view::npos || i == kFields.size())
      return fail("unknown item " + Quoted(item));
    // A repeated key is refused, as the second value would otherwise silently replace the first.
    if (seen[i]) return fail("\"" + std::string(key) + "\" twice");
    seen[i] = true;
    fields.*kFields[i].text = std::string(item.substr(equals + 1));
    // ToleranceFromFields would take a blank value as a field not given, and "lower= upper=10.050"
    // would quietly lose its lower limit.
    if (Blank(fields.*kFields[i].text)) return fail("\"" + std::string(key) + "\" without a value");
  }
  ToleranceProblem problem;
  auto tolerance = ToleranceFromFields(fields, &problem);
  if (!tolerance) return fail(problem.message);
  return tolerance;
}

}  // namespace movra::gauge
