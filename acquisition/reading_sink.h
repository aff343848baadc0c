// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

namespace movra {

inline constexpr int kHistorySize = 50;
using History = std::array<double, kHistorySize>;

// Where slot i is drawn: x = 49 - i, so the newest reading (slot 49) stands
// at x = 0 and the oldest at x = 49.
inline constexpr History kHistoryX = [] {
  History x{};
  for (int i = 0; i < kHistorySize; ++i) x[i] = 49 - i;
  return x;
}();

// Whoever shows the readings: the window, the command-line front end, a test.
class IReadingSink {
 public:
  virtual ~IReadingSink() = default;
  // Called on the polling thread for every reading that is shown: its "%f"
  // text and a copy of the history (oldest in slot 0, newest in slot 49).
  // Must hand the values on and return; it must never wait for a display.
  virtual void OnReading(const std::string& text, const History& history) = 0;
};

}  // namespace movra
