// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra {

inline constexpr const char* kCalibrationFileName = "kbVal.txt";

enum class CalibrationRead {
  Read,         // k and b both read
  Missing,      // no such file: nothing changes, and nothing is said
  Unreadable,   // there, but no regular file, or it could not be read
  NoValidPair,  // read, but it does not start with two finite numbers "k,b"
};

// Reads "k,b" from path (UTF-8) into k and b, as scanf's "%f,%f" would in
// the C locale, each number as strtod reads it: a field that is not
// converted keeps its value, and so does one that is not finite (a gain of
// inf or nan would only give inf or nan readings). Anything after the
// second number is ignored. Only a regular file is read, and its open never
// waits (a FIFO in its place would).
CalibrationRead ReadCalibrationFile(const char* path, double& k, double& b);

}  // namespace movra
