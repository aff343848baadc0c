// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace movra {

// The operator's number fields are read like _wtoi: leading white space, an
// optional sign, then the decimal digits up to the first other character;
// 0 when there are none ("7abc" is 7, "abc" is 0). Out of range saturates to
// the int32 limits instead of overflowing.
std::int32_t ParseLeadingInt(std::string_view text);

// The pause between record lines for the interval text: 51..35999999 ms as
// typed, 50 ms for anything else.
std::int32_t RecordIntervalMs(std::string_view text);

}  // namespace movra
