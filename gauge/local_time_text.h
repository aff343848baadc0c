// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace movra::gauge {

using WallTime = std::chrono::system_clock::time_point;

// ISO 8601, local time with milliseconds and the UTC offset in force at that
// moment: "2026-12-22T14:03:07.250+08:00". In UTC ("...07.250Z") when the
// system knows no local time for it. Digits and signs only, whatever the
// locale.
std::string LocalTimeText(WallTime when);

}  // namespace movra::gauge
