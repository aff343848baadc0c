// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "number_text.h"

namespace movra {

CalibrationRead ReadCalibrationFile(const char* path, double& k, double& b) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return errno == ENOENT ? CalibrationRead::Missing : CalibrationRead::Unreadable;
  // Two numbers and a comma; what lies past the first kilobyte is never looked at.
  char text[1024];
  const std::size_t size = std::fread(text, 1, sizeof text, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return CalibrationRead::Unreadable;

  const char* const end = text + size;
  double value = 0;
  const char* p = ScanNumber(text, end, &value);
  if (!p) return CalibrationRead::NoValidPair;
  const bool kValid = std::isfinite(value);
  if (kValid) k = value;
  // The comma must follow the first number at once; white space may come
  // before the second.
  if (p == end || *p != ',') return CalibrationRead::NoValidPair;
  p = ScanNumber(p + 1, end, &value);
  if (!p) return CalibrationRead::NoValidPair;
  const bool bValid = std::isfinite(value);
  if (bValid) b = value;
  return kValid && bValid ? CalibrationRead::Read : CalibrationRead::NoValidPair;
}

}  // namespace movra
