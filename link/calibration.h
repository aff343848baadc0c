// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra {

inline constexpr const char* kCalibrationFileName = "kbVal.txt";

// Reads "k,b" (scanf "%f,%f") from path into k and b. A field that is not
// converted keeps its value; a missing file changes nothing. Returns the
// number of fields read (0 also when the file could not be opened).
int ReadCalibrationFile(const char* path, float& k, float& b);

}  // namespace movra
