// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "gauge.h"

namespace movra::gauge {

// The gauge's parts of the MQTT messages, for the publisher to add as they
// stand. Numbers always with a decimal point, whatever the locale.

// A member for a reading's object: "judgement":"within" (no braces, no comma).
std::string JudgementJson(Judgement judgement);

// The retained statistics message:
//   {"count":20,"mean":10.0121,"sigma":0.00121,"min":10.01,"max":10.015,
//    "range":0.005,"lower":9.97,"upper":10.05,"cp":10.9,"cpk":10.6,
//    "below":0,"above":1}
// mean, min, max, range and the limits in display units with the display's
// six decimals, trailing zeros left off (10.010000 goes out as 10.01);
// sigma, cp and cpk with six significant digits. Every member is always
// there: null where a value is undefined (no reading yet, sigma below two
// readings, Cp/Cpk without both limits or with a sigma of 0, a limit absent).
std::string SummaryJson(const GaugeSummary& summary);

}  // namespace movra::gauge
