// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <termios.h>

#include <cstdint>

namespace movra {

// The termios speed of a rate of the line settings table; false for any
// other rate. The POSIX link and the simulated sensor's pty both take it.
inline bool PosixSpeedFor(std::uint32_t baud, speed_t* speed) {
  switch (baud) {
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    default: return false;
  }
}

}  // namespace movra
