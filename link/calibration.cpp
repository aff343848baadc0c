// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration.h"

#include <cmath>
#include <cstddef>

#include "number_text.h"
#include "small_file.h"

namespace movra {
namespace {

// Two numbers and a comma; what lies past the first kilobyte is never looked at.
constexpr std::size_t kLookedAt = 1024;

}  // namespace

CalibrationRead ReadCalibrationFile(const char* path, double& k, double& b) {
  const SmallFile file = ReadSmallFile(path, kLookedAt);
  switch (file.status) {
    case SmallFileStatus::Read:
    case SmallFileStatus::TooLarge: break;  // its first kilobyte is there
    case SmallFileStatus::Missing: return CalibrationRead::Missing;
    case SmallFileStatus::NotRegular:
    case SmallFileStatus::Failed: return CalibrationRead::Unreadable;
  }

  const char* const text = file.content.data();
  const char* const end = text + file.content.size();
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
