// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tolerance.h"

namespace movra::gauge {

// A tolerance as the operator types it: the panel's fields, movra-cli's
// options (--nominal --lower-tol --upper-tol, or --lower --upper). An empty
// field is one not given.
struct ToleranceFields {
  std::string nominal{}, lowerTolerance{}, upperTolerance{};  // the nominal form
  std::string lower{}, upper{};                               // the limits form
};

enum class ToleranceField { Nominal, LowerTolerance, UpperTolerance, Lower, Upper };
inline constexpr ToleranceField kToleranceFields[] = {ToleranceField::Nominal, ToleranceField::LowerTolerance,
                                                      ToleranceField::UpperTolerance, ToleranceField::Lower,
                                                      ToleranceField::Upper};
// The field's key in the settings text, which is also movra-cli's option
// for it: "nominal", "lower-tol", "upper-tol", "lower", "upper".
const char* ToleranceFieldKey(ToleranceField field);
// The field's text in fields.
std::string& TextOf(ToleranceFields& fields, ToleranceField field);

// What is wrong, and in which field, in the operator's words.
struct ToleranceProblem {
  ToleranceField field = ToleranceField::Nominal;
  std::string message;  // "upper tolerance: a comma: the decimal separator is a point (10.050)"
};

// Every field empty: no tolerance. Refused, naming the field: a number that
// ParseDecimal refuses; both forms at once; a tolerance without a nominal;
// a lower limit above the upper one.
std::optional<Tolerance> ToleranceFromFields(const ToleranceFields& fields, ToleranceProblem* problem = nullptr);
// The fields that give this tolerance back, each with its typed decimals.
ToleranceFields FieldsOf(const Tolerance& tolerance);

// The tolerance as one line of text that the front ends keep between runs
// (QSettings, the registry): "nominal=10.000 lower-tol=-0.030
// upper-tol=0.050", "lower=9.970 upper=10.050", or "" for none.
std::string ToleranceToText(const Tolerance& tolerance);
// nullopt, with the reason in *error, for a text that ToleranceToText did
// not write (a damaged or hand-edited setting): the front end then starts
// without a tolerance.
std::optional<Tolerance> ToleranceFromText(std::string_view text, std::string* error = nullptr);

}  // namespace movra::gauge
