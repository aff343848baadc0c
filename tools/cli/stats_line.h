// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "gauge.h"

namespace movra::cli {

// The statistics line that ends read and record (with --stats, or a
// tolerance), without its line end:
//   stats: count 20, mean 10.012100, sigma 0.00121, min 10.010000,
//   max 10.015000, range 0.005000, cp 10.90, cpk 10.60, below 0, above 1
// Mean, min, max and range with the display's six decimals, sigma with six
// significant digits, Cp and Cpk with two decimals, as the gauge panel
// shows them. below with a lower limit, above with an upper one, Cp and Cpk
// with both; "-" for what is undefined (no reading, sigma below two
// readings, Cp and Cpk with a sigma of 0).
std::string StatsLine(const gauge::GaugeSummary& summary);

}  // namespace movra::cli
