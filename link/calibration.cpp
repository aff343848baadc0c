// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration.h"

#include <cstdio>

namespace movra {

int ReadCalibrationFile(const char* path, float& k, float& b) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  // The comma must follow the first number directly; white space may come
  // before each number. Scanning stops at the first mismatch.
  const int fields = std::fscanf(file, "%f,%f", &k, &b);
  std::fclose(file);
  return fields < 0 ? 0 : fields;
}

}  // namespace movra
