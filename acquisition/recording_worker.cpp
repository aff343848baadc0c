// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>

#include "integer_text.h"
#include "monitor_engine.h"

namespace movra {

std::optional<double> MonitorEngine::RecordValue(Clock::time_point now) const {
  if (!m_staleness.current(now)) return std::nullopt;
  const double v = m_lastReading;
  if (std::isnan(v)) return std::nullopt;
  return v;
}

void MonitorEngine::RecordingWorker() {
  std::unique_lock lock(m_recordMutex);
  for (;;) {
    m_recordWake.wait(lock, [this] { return m_bQuit || (m_bRecording && m_pRecordFile); });
    if (m_bQuit) return;

    // The interval read for a line governs the pause after that line.
    const std::int32_t interval = RecordIntervalMs(m_intervalText);
    m_nIntervalMs = interval;
    // Written under the lock, so a stop never closes the file mid-line.
    const WallClock::time_point when = WallClock::now();
    const std::optional<double> reading = RecordValue(Clock::now());
    const double value = reading.value_or(kTimeoutMarker);
    std::string reason;
    if (!m_pRecordFile->WriteLine(when, value, &reason)) {
      EndRecording(lock, reason);
      continue;
    }
    if (m_sink) m_sink->OnRecordLine({when, value, reading.has_value()});

    // Cut short by a stop, a stop and a new start, the quit, or a sync of
    // the file that failed (the next WriteLine says so).
    const std::uint64_t generation = m_recordGeneration;
    m_recordWake.wait_for(lock, std::chrono::milliseconds(interval), [&] {
      return m_bQuit || !m_bRecording || m_recordGeneration != generation || m_pRecordFile->syncFailed();
    });
  }
}

void MonitorEngine::EndRecording(std::unique_lock<std::mutex>& lock, const std::string& reason) {
  // The file has cut itself back to its last complete line and closed; its
  // sync thread ends outside the lock (see CloseRecordFile).
  std::unique_ptr<RecordFile> file = std::move(m_pRecordFile);
  m_bRecording = false;
  ++m_recordGeneration;
  lock.unlock();
  const std::string path = file->path();
  // A file that never took a line (the disk full from the start) is no record.
  if (file->holdsLine()) file->Close();
  else RecordFile::Discard(std::move(file));
  if (m_sink) m_sink->OnRecordFailed(path, reason);
  lock.lock();
}

void MonitorEngine::CloseRecordFile(std::unique_ptr<RecordFile> file) {
  if (!file) return;
  std::string reason;
  const std::string path = file->path();
  if (!file->Close(&reason) && m_sink) m_sink->OnRecordFailed(path, reason);
}

RecordToggle MonitorEngine::ToggleRecording() {
  if (!m_bConnected) return {m_bRecording, {}, {}, {}};
  std::unique_lock lock(m_recordMutex);
  if (m_bRecording) {
    std::unique_ptr<RecordFile> file = std::move(m_pRecordFile);
    m_bRecording = false;
    ++m_recordGeneration;
    lock.unlock();
    m_recordWake.notify_all();
    CloseRecordFile(std::move(file));
    return {};
  }
  lock.unlock();
  std::string reason;
  auto file = RecordFile::Create(m_options.recordDirectory, &reason);
  if (!file) return {false, kMsgRecordFailed, {}, reason};
  return StartRecording(std::move(file));
}

RecordToggle MonitorEngine::StartRecording(std::unique_ptr<RecordFile> file) {
  if (!m_bConnected || !file) return {m_bRecording, {}, {}, {}};
  const std::string path = file->path();
  {
    std::lock_guard lock(m_recordMutex);
    if (m_bRecording) return {true, {}, {}, {}};
    // The file's sync thread wakes the worker from its pause when a sync
    // fails. The lock orders the wake after the worker's look at the file.
    file->SetSyncFailureHandler([this] {
      { std::lock_guard wake(m_recordMutex); }
      m_recordWake.notify_all();
    });
    m_pRecordFile = std::move(file);
    m_bRecording = true;
    ++m_recordGeneration;
  }
  m_recordWake.notify_all();
  return {true, {}, path, {}};
}

void MonitorEngine::SetIntervalText(std::string_view text) {
  std::lock_guard lock(m_recordMutex);
  m_intervalText.assign(text);
}

}  // namespace movra
