// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace movra {

using Clock = std::chrono::steady_clock;

// What a wait for the sensor's bytes found (WaitReadable).
enum class InputWait {
  Readable,  // a byte can be read now
  TimedOut,  // nothing arrived before the deadline
  Failed,    // the port is gone (hang-up, read error); waiting again will not help
};

// What the sensor transactions need of a port. SerialLink is the real one;
// tests drive the transactions through scripted fakes as well.
class ISensorTransport {
 public:
  virtual ~ISensorTransport() = default;

  virtual bool Ready() const = 0;
  // Writes all 8 bytes of a request frame; true only when they all went out.
  virtual bool WriteFrame(const std::uint8_t* frame) = 0;
  // Stores at most one already-received byte; returns 1 or 0, never waits.
  virtual int ReadByte(std::uint8_t* byte) = 0;
  // Sleeps until a byte is readable or the deadline passes.
  virtual InputWait WaitReadable(Clock::time_point deadline) = 0;
  // Drops whatever has been received and not yet read.
  virtual void DiscardInput() = 0;
};

}  // namespace movra
