// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"

#include "integer_text.h"
#include "sensor_transactions.h"
#include "worker_guard.h"

namespace movra {

Recorder::Recorder(IReadingSink* sink, LineValue lineValue) : m_sink(sink), m_lineValue(std::move(lineValue)) {
  m_thread = std::thread([this] { Guarded(m_sink, "recording", [this] { Run(); }); });
}

Recorder::~Recorder() {
  RequestStop();
  FinishStop();
}

void Recorder::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || (m_recording && m_file); });
    if (m_stopping) return;

    // The interval read for a line governs the pause after that line.
    const std::int32_t interval = RecordIntervalMs(m_intervalText);
    m_intervalMs = interval;
    // Written under the lock, so a stop never closes the file mid-line.
    const WallClock::time_point when = WallClock::now();
    const std::optional<double> reading = m_lineValue(Clock::now());
    const double value = reading.value_or(kTimeoutMarker);
    std::string reason;
    if (!m_file->WriteLine(when, value, &reason)) {
      EndAfterFailure(lock, reason);
      continue;
    }
    if (m_sink) m_sink->OnRecordLine({when, value, reading.has_value()});

    // Cut short by a stop, a stop and a new start, the quit, or a sync of
    // the file that failed (the next WriteLine says so).
    const std::uint64_t generation = m_generation;
    m_wake.wait_for(lock, std::chrono::milliseconds(interval), [&] {
      return m_stopping || !m_recording || m_generation != generation || m_file->syncFailed();
    });
  }
}

void Recorder::EndAfterFailure(std::unique_lock<std::mutex>& lock, const std::string& reason) {
  // The file has cut itself back to its last complete line and closed; its
  // sync thread ends outside the lock (see Close).
  std::unique_ptr<RecordFile> file = std::move(m_file);
  m_recording = false;
  ++m_generation;
  lock.unlock();
  const std::string path = file->path();
  // A file that never took a line (the disk full from the start) is no record.
  if (file->holdsLine()) file->Close();
  else RecordFile::Discard(std::move(file));
  if (m_sink) m_sink->OnRecordFailed(path, reason);
  lock.lock();
}

void Recorder::Close(std::unique_ptr<RecordFile> file) {
  if (!file) return;
  std::string reason;
  const std::string path = file->path();
  if (!file->Close(&reason) && m_sink) m_sink->OnRecordFailed(path, reason);
}

RecordToggle Recorder::Toggle(const std::string& directory) {
  std::unique_lock lock(m_mutex);
  if (m_recording) {
    std::unique_ptr<RecordFile> file = std::move(m_file);
    m_recording = false;
    ++m_generation;
    lock.unlock();
    m_wake.notify_all();
    Close(std::move(file));
    return {};
  }
  lock.unlock();
  std::string reason;
  auto file = RecordFile::Create(directory, &reason);
  if (!file) return {false, kMsgRecordFailed, {}, reason};
  return Start(std::move(file));
}

RecordToggle Recorder::Start(std::unique_ptr<RecordFile> file) {
  if (!file) return {m_recording, {}, {}, {}};
  const std::string path = file->path();
  {
    std::lock_guard lock(m_mutex);
    if (m_recording) return {true, {}, {}, {}};
    // The file's sync thread wakes the worker from its pause when a sync
    // fails. The lock orders the wake after the worker's look at the file.
    file->SetSyncFailureHandler([this] {
      { std::lock_guard wake(m_mutex); }
      m_wake.notify_all();
    });
    m_file = std::move(file);
    m_recording = true;
    ++m_generation;
  }
  m_wake.notify_all();
  return {true, {}, path, {}};
}

void Recorder::SetIntervalText(std::string_view text) {
  std::lock_guard lock(m_mutex);
  m_intervalText.assign(text);
}

void Recorder::RequestStop() {
  {
    std::lock_guard lock(m_mutex);
    m_recording = false;
    m_stopping = true;
    ++m_generation;
  }
  m_wake.notify_all();
}

void Recorder::FinishStop() {
  std::call_once(m_finishOnce, [this] {
    m_thread.join();
    std::unique_ptr<RecordFile> file;
    {
      std::lock_guard lock(m_mutex);
      file = std::move(m_file);
    }
    Close(std::move(file));
  });
}

}  // namespace movra
