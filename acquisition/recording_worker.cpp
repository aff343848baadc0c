// SPDX-License-Identifier: GPL-3.0-or-later
#include <ctime>

#include "decimal_text.h"
#include "monitor_engine.h"

namespace movra {

void MonitorEngine::RecordingWorker() {
  std::unique_lock lock(m_recordMutex);
  for (;;) {
    m_recordWake.wait(lock, [this] { return m_bQuit || (m_bRecording && m_pRecordFile); });
    if (m_bQuit) return;

    // The interval read for a line governs the pause after that line.
    const std::int32_t interval = RecordIntervalMs(m_intervalText);
    m_nIntervalMs = interval;
    // Written under the lock, so a stop never closes the file mid-line.
    m_pRecordFile->WriteLine(std::time(nullptr), m_fValue);

    // Cut short by a stop, a stop and a new start, or the quit.
    const std::uint64_t generation = m_recordGeneration;
    m_recordWake.wait_for(lock, std::chrono::milliseconds(interval), [&] {
      return m_bQuit || !m_bRecording || m_recordGeneration != generation;
    });
  }
}

RecordToggle MonitorEngine::ToggleRecording() {
  if (!m_bConnected) return {m_bRecording, {}, {}};
  std::unique_lock lock(m_recordMutex);
  if (m_bRecording) {
    m_pRecordFile.reset();
    m_bRecording = false;
    ++m_recordGeneration;
    lock.unlock();
    m_recordWake.notify_all();
    return {false, {}, {}};
  }
  lock.unlock();
  auto file = RecordFile::Create(m_options.recordDirectory);
  if (!file) return {false, kMsgRecordFailed, {}};
  const std::string path = file->path();
  lock.lock();
  m_pRecordFile = std::move(file);
  m_bRecording = true;
  ++m_recordGeneration;
  lock.unlock();
  m_recordWake.notify_all();
  return {true, {}, path};
}

RecordToggle MonitorEngine::StartRecordingTo(const std::string& path) {
  if (!m_bConnected || m_bRecording) return {m_bRecording, {}, {}};
  auto file = RecordFile::CreateAt(path);
  if (!file) return {false, kMsgRecordFailed, {}};
  {
    std::lock_guard lock(m_recordMutex);
    m_pRecordFile = std::move(file);
    m_bRecording = true;
    ++m_recordGeneration;
  }
  m_recordWake.notify_all();
  return {true, {}, path};
}

void MonitorEngine::SetIntervalText(std::string_view text) {
  std::lock_guard lock(m_recordMutex);
  m_intervalText.assign(text);
}

}  // namespace movra
