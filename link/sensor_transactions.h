// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

#include "answer_scanner.h"
#include "sensor_transport.h"

namespace movra {

// Stored as the reading when a read brought no reading; the record files
// show it as -999.000000.
inline constexpr double kTimeoutMarker = -999.0;

inline constexpr std::chrono::milliseconds kReadAnswerLimit{200};
inline constexpr std::chrono::milliseconds kZeroAnswerLimit{300};

enum class ReadOutcome {
  Reading,      // a verified answer was decoded
  TimedOut,     // no verified answer within 200 ms
  NotFinite,    // answered, but k and b make the count no finite number
  NotReady,     // the link is not ready: nothing sent
  WriteFailed,  // the request did not go out
  PortFailed,   // the port hung up or a read failed
};

struct ReadResult {
  double value = kTimeoutMarker;  // the reading, or kTimeoutMarker
  ReadOutcome outcome = ReadOutcome::TimedOut;
  bool answered = false;  // a verified answer came (Reading or NotFinite)
  AnswerRejects rejects;
  std::uint32_t bytesHeard = 0;  // every byte received while waiting, answer included
};

// Display units from the answer's data bytes: sign byte (0 positive, any other
// value negative) and a 24-bit count, high byte first. In the sensor's order:
// count x resolution, then x k, then +/- around b; in double precision, so
// 14981 counts at 0.001 print as 14.981000, not 14.981001.
double DecodeDisplacement(std::uint8_t sign, std::uint32_t count, double resolution, double k,
                          double b);

// One read of registers 0x0000-0x0001. Whatever the outcome, it takes until
// the answer arrives or the 200 ms limit, so a dead port never makes its
// caller loop faster than a silent sensor.
ReadResult ReadDisplacement(ISensorTransport& port, std::uint8_t address, double resolution,
                            double k, double b);
// The same read with another answer limit, counted from when the request
// has been handed to the port: the scan for a sensor waits only as long as
// the frames take at the line's rate (AnswerWait in sensor_scan.h).
ReadResult ReadDisplacementWithin(ISensorTransport& port, std::uint8_t address, double resolution,
                                  double k, double b, Clock::duration limit);

struct ZeroResult {
  bool written = false;   // the request went out
  bool answered = false;  // 8 bytes starting with the address came within 300 ms
};

// Writes confirmValue into register 0x0800 and waits up to 300 ms for the echo.
ZeroResult ZeroSensor(ISensorTransport& port, std::uint8_t address, std::uint16_t confirmValue);

// The register writes without an answer; true when the request went out.
// Whatever the sensor sends back stays queued; the next request drops it.
bool WriteNewAddress(ISensorTransport& port, std::uint8_t address, std::uint8_t newAddress);
bool WriteBaudCode(ISensorTransport& port, std::uint8_t address, std::uint8_t code);
bool WriteParityCode(ISensorTransport& port, std::uint8_t address, std::uint8_t code);

}  // namespace movra
