// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace movra {

// The operator's lists, by position. The same positions are the codes
// written into the sensor's baud (0x0201) and parity (0x0202) registers.
//   baud:   0 "9600", 1 "19200", 2 "38400"
//   preset: 0 "None,2停止位", 1 "Odd,1停止位", 2 "Even,1停止位"
// A list with nothing selected reads as position -1.

// Any position but 0 and 1 gives 38400.
int BaudForPosition(int position);

struct LinePreset {
  std::uint8_t parity;    // 0 none, 1 odd, 2 even
  std::uint8_t stopBits;  // 0 one, 2 two
};

// Any position but 1 and 2 gives no parity and two stop bits.
LinePreset PresetForPosition(int position);

// The code written to the sensor: the position's low 8 bits (-1 gives 0xFF).
inline std::uint8_t CodeForPosition(int position) { return static_cast<std::uint8_t>(position & 0xFF); }

// 0 "千分" 0.001, 1 "万分" 0.0001 display units per count; false for any other.
bool ResolutionForPosition(int position, double* resolution);

}  // namespace movra
