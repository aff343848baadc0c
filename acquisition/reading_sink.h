// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace movra {

using WallClock = std::chrono::system_clock;

inline constexpr int kHistorySize = 50;
using History = std::array<double, kHistorySize>;

// Where slot i is drawn: x = 49 - i, so the newest reading (slot 49) stands
// at x = 0 and the oldest at x = 49.
inline constexpr History kHistoryX = [] {
  History x{};
  for (int i = 0; i < kHistorySize; ++i) x[i] = 49 - i;
  return x;
}();

// A reading as the display shows it.
struct ReadingEvent {
  double value = 0;            // display units
  std::string text;            // "%f", with a decimal point whatever the locale
  WallClock::time_point time;  // when the answer was decoded
};

// A line the recording worker wrote.
struct RecordLineEvent {
  WallClock::time_point time;  // the line's own time; the file shows it to the second
  double value = 0;            // the value written
  bool hasReading = false;     // false: the line carries the time-out marker
};

// The line a link is up with, and the sensor it polls.
struct LinkSettings {
  std::string port;  // as the connect named it
  std::uint32_t baudRate = 0;
  std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
  std::uint8_t stopBits = 0;  // 0 one, 2 two
  std::uint8_t address = 0;   // the sensor's, 1..255
};

// Whoever shows or passes on what the engine does: the window, movra-cli,
// a publisher, a test. Called on the engine's worker threads; each call must
// hand its values on and return, never wait for a display or a network.
class IReadingSink {
 public:
  virtual ~IReadingSink() = default;

  // Polling thread: every reading that is shown, with a copy of the history
  // (oldest in slot 0, newest in slot 49).
  virtual void OnReading(const ReadingEvent& reading, const History& history) = 0;
  // Polling thread: stale becomes true once polls have brought no reading
  // for kStaleAfter (the display's reading is no longer current); since is
  // the last reading's time, or when polling began if none came. The next
  // reading makes it false.
  virtual void OnStale(bool stale, WallClock::time_point since) {
    (void)stale;
    (void)since;
  }
  // Polling thread: the port hung up or a write failed. The port has been
  // closed; the engine reopens it with the same settings once a device of
  // that name exists again, and then calls OnPortBack.
  virtual void OnPortLost() {}
  virtual void OnPortBack() {}
  // The link is up with these settings, and polling goes on: after a
  // connect that opened its port (the connect's thread, before polling
  // starts), after a change of baud rate or parity that reopened it (the
  // command's thread), and when a lost port is back (the polling thread,
  // after OnPortBack).
  virtual void OnLinkUp(const LinkSettings& link) { (void)link; }
  // Recording thread: a line is in the file.
  virtual void OnRecordLine(const RecordLineEvent& line) { (void)line; }
  // Recording thread: a write or a sync to disk failed (reason: the
  // system's words). The file was cut back to its last complete line and
  // closed; recording is off. Also called by whoever stops a record (the
  // thread of ToggleRecording or Stop) when the file's last sync fails.
  virtual void OnRecordFailed(const std::string& path, const std::string& reason) {
    (void)path;
    (void)reason;
  }
  // The worker's own thread, as it ends: an exception escaped it (from a
  // sink, say). Errors are return values; this is the last line of defence,
  // so that the front end can stop the engine cleanly. worker is "polling"
  // or "recording"; the other worker goes on until Stop.
  virtual void OnWorkerFailed(const char* worker, const std::string& what) {
    (void)worker;
    (void)what;
  }
};

}  // namespace movra
