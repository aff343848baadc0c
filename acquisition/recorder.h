// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "reading_sink.h"
#include "record_file.h"
#include "sensor_transport.h"

namespace movra {

inline constexpr const char* kMsgRecordFailed = "record failed";

struct RecordToggle {
  bool recording = false;    // caption "停止记录" when true, "记录" when false
  std::string message;       // "record failed", or empty
  std::string path;          // the file that was started
  std::string reason;        // why no file could be created (the system's words)
};

// The recording worker and its record file. While it records, the worker
// writes a line, then pauses for the interval the line's own read of the
// interval text gave, and so on; each line carries what lineValue gives at
// its moment (none: the time-out marker). A write that fails ends the
// record with its last line complete; a sync that fails does too, at once,
// even during a long pause. The sink hears of each line and each failure.
//
// m_mutex guards the file, the interval text and the generation, so a line
// and a close never overlap; the file's last sync and close run outside it
// (the file's sync thread takes it to wake the worker).
class Recorder {
 public:
  // The reading a line carries at now, or none. Called on the worker's
  // thread under the recorder's lock: it must take no lock of its own.
  using LineValue = std::function<std::optional<double>(Clock::time_point now)>;

  // The worker starts at once, idle until a record starts.
  Recorder(IReadingSink* sink, LineValue lineValue);
  ~Recorder();  // RequestStop, then FinishStop
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A record that runs ends (the file's last sync and close; a failure goes
  // to the sink's OnRecordFailed); else one starts in a new file of its
  // own in directory ("" is the working directory), or "record failed"
  // with the system's reason when none could be created.
  RecordToggle Toggle(const std::string& directory);
  // Recording into a file the caller created; nothing while a record runs.
  RecordToggle Start(std::unique_ptr<RecordFile> file);
  void SetIntervalText(std::string_view text);

  // The stop, in two steps around the engine's own: recording off and the
  // worker told to end (it does at once, its pause cut short); then the
  // join and the close of the file. Each runs once.
  void RequestStop();
  void FinishStop();

  bool recording() const { return m_recording; }
  // The pause the last line's read of the interval text gave.
  std::int32_t intervalMs() const { return m_intervalMs; }

 private:
  void Run();
  void EndAfterFailure(std::unique_lock<std::mutex>& lock, const std::string& reason);
  void Close(std::unique_ptr<RecordFile> file);

  IReadingSink* const m_sink;
  const LineValue m_lineValue;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::unique_ptr<RecordFile> m_file;
  std::string m_intervalText = "50";
  std::uint64_t m_generation = 0;  // bumped by every start and stop
  std::atomic<bool> m_recording{false};
  std::atomic<bool> m_stopping{false};
  std::atomic<std::int32_t> m_intervalMs{50};

  std::once_flag m_finishOnce;
  std::thread m_thread;
};

}  // namespace movra
