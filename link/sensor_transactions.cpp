// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensor_transactions.h"

#include <cmath>
#include <thread>

#include "modbus_frame.h"

namespace movra {
namespace {

using std::chrono::milliseconds;

// The limits are lower bounds, and some sleeps end early: mingw-w64's
// rounds down to whole milliseconds.
void SleepUntil(Clock::time_point deadline) {
  while (Clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

bool SendRequest(ISensorTransport& port, const RequestFrame& frame) {
  // A late answer to an earlier request must not be taken for this one.
  port.DiscardInput();
  return port.Ready() && port.WriteFrame(frame.data());
}

ReadResult NoReading(ReadOutcome outcome, Clock::time_point deadline) {
  SleepUntil(deadline);
  return ReadResult{kTimeoutMarker, outcome, false, {}};
}

}  // namespace

double DecodeDisplacement(std::uint8_t sign, std::uint32_t count, double resolution, double k,
                          double b) {
  const double magnitude = static_cast<double>(count & 0xFFFFFFu);
  double v = magnitude * resolution;
  v = v * k;
  return sign == 0 ? v + b : b - v;
}

ReadResult ReadDisplacement(ISensorTransport& port, std::uint8_t address, double resolution,
                            double k, double b) {
  return ReadDisplacementWithin(port, address, resolution, k, b, kReadAnswerLimit);
}

ReadResult ReadDisplacementWithin(ISensorTransport& port, std::uint8_t address, double resolution,
                                  double k, double b, Clock::duration limit) {
  const auto begin = Clock::now();
  const RequestFrame frame = BuildRequest(address, kReadHoldingRegisters, kRegDisplacement, 2);
  port.DiscardInput();
  if (!port.Ready()) return NoReading(ReadOutcome::NotReady, begin + limit);
  if (!port.WriteFrame(frame.data())) return NoReading(ReadOutcome::WriteFailed, begin + limit);

  const auto start = Clock::now();
  const auto deadline = start + limit;
  ReadAnswerScanner scanner(address);
  ReadResult result;
  for (;;) {
    const InputWait wait = port.WaitReadable(deadline);
    if (wait == InputWait::TimedOut) {
      result.outcome = ReadOutcome::TimedOut;
      break;
    }
    if (wait == InputWait::Failed) {
      SleepUntil(deadline);
      result.outcome = ReadOutcome::PortFailed;
      break;
    }
    std::uint8_t byte = 0;
    bool complete = false;
    bool late = false;
    // A byte taken after the limit ends the wait, even the answer's last.
    // The clock is read for the byte that completes an answer and every 64
    // bytes besides, so a line full of noise still ends at the limit.
    for (unsigned taken = 0; port.ReadByte(&byte) == 1; ++taken) {
      ++result.bytesHeard;
      const bool done = scanner.Push(byte);
      if ((done || taken % 64 == 63) && Clock::now() - start > limit) {
        late = true;
        break;
      }
      if (done) {
        complete = true;
        break;
      }
    }
    if (late) {
      result.outcome = ReadOutcome::TimedOut;
      break;
    }
    if (complete) {
      const std::uint8_t* a = scanner.answer();
      const std::uint32_t count = (std::uint32_t{a[4]} << 16) | (std::uint32_t{a[5]} << 8) | a[6];
      result.value = DecodeDisplacement(a[3], count, resolution, k, b);
      result.answered = true;
      // inf or nan is no displacement the sensor reported.
      result.outcome = std::isfinite(result.value) ? ReadOutcome::Reading : ReadOutcome::NotFinite;
      break;
    }
  }
  result.rejects = scanner.rejects();
  if (result.outcome != ReadOutcome::Reading) result.value = kTimeoutMarker;
  return result;
}

ZeroResult ZeroSensor(ISensorTransport& port, std::uint8_t address, std::uint16_t confirmValue) {
  ZeroResult result;
  if (!SendRequest(port, BuildRequest(address, kWriteSingleRegister, kRegZero, confirmValue)))
    return result;
  result.written = true;

  // The echo is awaited only so the sensor has finished before polling
  // resumes; beyond its first byte it is not examined.
  const auto start = Clock::now();
  const auto deadline = start + kZeroAnswerLimit;
  std::uint8_t first = 0;
  std::size_t n = 0;
  while (n < kRequestSize) {
    if (port.WaitReadable(deadline) != InputWait::Readable) return result;
    std::uint8_t byte = 0;
    while (n < kRequestSize && port.ReadByte(&byte) == 1) {
      if (Clock::now() - start > kZeroAnswerLimit) return result;
      if (n == 0) first = byte;
      ++n;
      if (first != address) n = 0;
    }
  }
  result.answered = true;
  return result;
}

bool WriteNewAddress(ISensorTransport& port, std::uint8_t address, std::uint8_t newAddress) {
  return SendRequest(port, BuildRequest(address, kWriteSingleRegister, kRegAddress, newAddress));
}

bool WriteBaudCode(ISensorTransport& port, std::uint8_t address, std::uint8_t code) {
  return SendRequest(port, BuildRequest(address, kWriteSingleRegister, kRegBaudCode, code));
}

bool WriteParityCode(ISensorTransport& port, std::uint8_t address, std::uint8_t code) {
  return SendRequest(port, BuildRequest(address, kWriteSingleRegister, kRegParityCode, code));
}

}  // namespace movra
