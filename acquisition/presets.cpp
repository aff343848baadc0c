// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets.h"

namespace movra {

// Turns list positions into line settings and a resolution by stateless lookups; only the
// resolution lookup can refuse a position.
int BaudForPosition(int position) {
  switch (position) {
    case 0: return 9600;
    case 1: return 19200;
    default: return 38400;
  }
}

LinePreset PresetForPosition(int position) {
  switch (position) {
    case 1: return {1, 0};
    case 2: return {2, 0};
    default: return {0, 2};
  }
}

// On false, *resolution is left unwritten, so the caller must check the result before using it.
bool ResolutionForPosition(int position, double* resolution) {
  if (position == 0) *resolution = 0.001;
  else if (position == 1) *resolution = 0.0001;
  else return false;
  return true;
}

}  // namespace movra
