// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace movra {

// Numbers as the display, the record files, the calibration file and
// movra-cli carry them: always with a decimal point, whatever the process's
// locale. (Qt sets the locale from the environment, and de_DE's "%f" would
// write a comma into a comma-separated file.)

// The text of printf's "%f" in the C locale: six digits after the point,
// exact and correctly rounded (14.981 gives "14.981000").
std::string FormatFixed(double value);

// Reads one number as strtod does in the C locale, to the last bit and to
// the character where it ends: leading white space, a sign, then a decimal
// or 0x-hexadecimal number, "inf", "infinity" or "nan"; too large is
// infinite, too small zero. Returns where the number ends, or nullptr when
// there is none.
const char* ScanNumber(const char* begin, const char* end, double* value);

}  // namespace movra
