// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace movra::gauge {

// The statistics as the gauge panel and the report show them; "—" for a
// figure that is undefined (no reading, sigma below two readings, Cp and
// Cpk with a sigma of 0). Digits and a point, whatever the locale.
inline constexpr const char* kUndefinedText = "—";
// The display's six decimals: mean, min, max, range.
std::string FixedText(const std::optional<double>& value);
// Six significant digits ("0.00121"): sigma, whose few resolution steps
// would lose their digits at six decimals.
std::string SignificantText(const std::optional<double>& value);
// Two decimals, as capability is read (1.33): Cp and Cpk.
std::string RatioText(const std::optional<double>& value);

}  // namespace movra::gauge
