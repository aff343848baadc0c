// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra::cli {

// movra-cli's exit statuses. When more than one holds, the run ends with
// the first of kExitInternal, kExitRecord, kExitBrokerRefused,
// kExitUnpublished, kExitOutside (RunSession).
inline constexpr int kExitDone = 0;
inline constexpr int kExitPort = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoReading = 3;
inline constexpr int kExitRecord = 4;
inline constexpr int kExitBrokerRefused = 5;
inline constexpr int kExitUnpublished = 6;
inline constexpr int kExitInternal = 7;
// read --count: a reading it printed lies outside the tolerance.
inline constexpr int kExitOutside = 8;
// find: no sensor answered on any port it could open.
inline constexpr int kExitNothingFound = 9;
// The calibration file named with --calibration cannot be read (found
// before anything else is made; the default kbVal.txt may be missing).
inline constexpr int kExitCalibration = 10;

}  // namespace movra::cli
