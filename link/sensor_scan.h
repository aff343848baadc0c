// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "answer_scanner.h"
#include "link_status.h"
#include "sensor_transport.h"

namespace movra {

// The search for a sensor whose line settings and address are unknown: on
// one port, every line of the settings tables (line_settings.h) at every
// address 1..255, with reads of the reading's two registers only (function
// 03): nothing is written to any device.

// One try: the rows of kBaudRates and kParityPresets, and the address.
struct ScanTry {
  int baudRow = 0;
  int presetRow = 0;
  std::uint8_t address = 1;
  bool operator==(const ScanTry&) const = default;
};

inline constexpr std::uint8_t kScanFirstAddress = 1;
inline constexpr std::uint8_t kScanLastAddress = 255;
inline constexpr std::uint8_t kModbusLastSlaveAddress = 247;  // a common factory default

// Where the operator's guess points: the connect controls' line and
// address, and the address of the last connect when there was one.
struct ScanStart {
  int baudRow = 0;    // a row of kBaudRates; another value: the default row
  int presetRow = 0;  // a row of kParityPresets; likewise
  std::uint8_t address = 1;  // 0: none given
  std::optional<std::uint8_t> lastAddress;
  // The highest address tried: 255, or less where the bench knows its
  // sensors sit low (three sensors at 1..3 are found in a second).
  std::uint8_t highestAddress = kScanLastAddress;
};

// Every try once, the likely ones first: the start's line at its address;
// then the likely addresses (the start's, 1, 247, the last connect's) at
// every line, the start's line first; then the start's line at every other
// address; then the rest, line by line. (All 255 addresses of the start's
// line before address 1 elsewhere would take 7.5 s at 9600 baud.)
std::vector<ScanTry> ScanOrder(const ScanStart& start);

// How long a try waits for the answer, from when the request has been
// handed to the port: the request's 8 bytes and the answer's 9 at the line's
// rate, 11 bits a character (start, 8 data, parity or a second stop bit,
// stop), plus kScanTurnaround. At 9600 baud: 17 x 11 = 187 bits = 19.5 ms,
// + 10 ms = 29.5 ms; at 38400, 4.9 + 10 = 14.9 ms.
inline constexpr std::chrono::milliseconds kScanTurnaround{10};
// The sensor's silence of 3.5 characters before it answers (4 ms at 9600),
// its own work and a USB adapter's latency in low-latency mode (1-2 ms).
Clock::duration AnswerWait(std::uint32_t baudRate);
// The settle pause once the port is opened: its lines going from idle to
// driven may give the sensor a false start bit; 100 ms lets it drop that
// garbage (more than 3.5 characters at any rate). A change of line
// settings on the open port takes no pause.
inline constexpr std::chrono::milliseconds kScanSettlePause{100};

// A sensor that answered: a complete function-03 answer with a good CRC
// from the address asked.
struct FoundSensor {
  std::string port;
  int baudRow = 0;
  int presetRow = 0;
  std::uint8_t address = 1;
  double reading = 0;  // count x the scan's resolution, without calibration
};

enum class PortScanEnd {
  Scanned,    // every try was made (or the first sensor found, with stopAtFirst)
  Skipped,    // the port could not be opened: status says why; never waited for
  Cancelled,  // cancelled before the last try
  PortLost,   // the port hung up or failed during the scan
};

struct PortScanResult {
  std::string port;
  PortScanEnd end = PortScanEnd::Scanned;
  LinkStatus status = LinkStatus::Ready;  // Skipped: why
  std::vector<FoundSensor> found;
  std::size_t tried = 0;
  // What came that was no answer of a sensor: a device that echoes,
  // answers garbage or answers as another device.
  AnswerRejects rejects;
  std::uint64_t bytesHeard = 0;
  // Lines the port refused (rows of kBaudRates, kParityPresets).
  std::vector<ScanTry> refusedLines;
};

// What a scan is doing, for a progress line or bar.
struct ScanProgress {
  std::string port;
  std::size_t portIndex = 0;  // 0-based, of portCount
  std::size_t portCount = 1;
  ScanTry trying;
  std::size_t done = 0;   // tries made on all ports so far
  std::size_t total = 0;  // tries of all ports
  Clock::duration left{};  // the longest the rest takes (every try unanswered)
};

// Ends a scan from any thread. The scan looks at it between tries (at most
// one answer wait, 30 ms) and during the settle pause, which it cuts short.
class ScanCancel {
 public:
  void Cancel();
  bool cancelled() const;
  // Sleeps for d; false when cancelled before or meanwhile.
  bool Pause(Clock::duration d);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_cancelled = false;
};

struct ScanOptions {
  ScanStart start;
  bool stopAtFirst = false;
  double resolution = 0.001;  // display units per count, for FoundSensor::reading
  Clock::duration settlePause = kScanSettlePause;
  // On the scan's thread: before each try, and for each sensor found.
  std::function<void(const ScanProgress&)> progress;
  std::function<void(const FoundSensor&)> found;
};

// The longest that tries[from..] take: every one waiting out its answer.
Clock::duration ScanDuration(const std::vector<ScanTry>& tries, std::size_t from = 0);

// Scans the ports one after the other, in the order given, on the calling
// thread; with stopAtFirst the scan ends at the first sensor found on any.
// A port held by another program is skipped at once with the reason.
std::vector<PortScanResult> ScanPorts(const std::vector<std::string>& ports, const ScanOptions& options,
                                      ScanCancel& cancel);

}  // namespace movra
