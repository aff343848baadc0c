// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_engine.h"

#include <algorithm>
#include <exception>

namespace movra {
namespace {

// A worker's body, with the last line of defence around it: an exception
// ends the worker, said to the sink, instead of the process with the port
// and the record file held.
template <class Body>
void Guarded(IReadingSink* sink, const char* worker, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (sink) sink->OnWorkerFailed(worker, e.what());
  } catch (...) {
    if (sink) sink->OnWorkerFailed(worker, "an exception of unknown type");
  }
}

}  // namespace

MonitorEngine::MonitorEngine(IReadingSink* sink, EngineOptions options)
    : m_sink(sink), m_options(std::move(options)) {
  std::fill(std::begin(m_historyY), std::end(m_historyY), 0.0);
  // Both idle until the operator connects or records.
  m_pollThread = std::thread([this] { Guarded(m_sink, "polling", [this] { PollingWorker(); }); });
  m_recordThread = std::thread([this] { Guarded(m_sink, "recording", [this] { RecordingWorker(); }); });
}

MonitorEngine::~MonitorEngine() { Stop(); }

void MonitorEngine::SetPolling(bool on) {
  {
    std::lock_guard lock(m_pollMutex);
    m_bPolling = on;
  }
  m_pollWake.notify_all();
  if (!on) m_pause.Interrupt();
}

void MonitorEngine::Stop() {
  std::call_once(m_stopOnce, [this] {
    {
      std::lock_guard lock(m_pollMutex);
      m_bPolling = false;
      m_bQuit = true;
    }
    {
      std::lock_guard lock(m_recordMutex);
      m_bRecording = false;
      ++m_recordGeneration;
    }
    m_pollWake.notify_all();
    m_pause.Interrupt();
    m_recordWake.notify_all();
    std::this_thread::sleep_for(m_options.stopPause);
    // Neither worker ever waits for the caller, so both joins end: the
    // polling worker within its transaction (200 ms) or a reopen's settle
    // pause, the recording worker at once, its pause being cut short.
    m_pollThread.join();
    m_recordThread.join();
    std::unique_ptr<RecordFile> file;
    {
      std::lock_guard lock(m_recordMutex);
      file = std::move(m_pRecordFile);
    }
    CloseRecordFile(std::move(file));
  });
}

History MonitorEngine::history() const {
  std::lock_guard lock(m_historyMutex);
  History copy;
  std::copy(std::begin(m_historyY), std::end(m_historyY), copy.begin());
  return copy;
}

EngineStats MonitorEngine::stats() const {
  EngineStats s;
  s.polls = m_polls;
  s.readings = m_readings;
  s.timeouts = m_timeouts;
  s.rejects.badCrc = static_cast<std::uint32_t>(m_badCrc);
  s.rejects.exception = static_cast<std::uint32_t>(m_exceptions);
  s.rejects.malformed = static_cast<std::uint32_t>(m_malformed);
  s.meanTransactionMs = s.polls ? static_cast<double>(m_transactionNs) / 1e6 / static_cast<double>(s.polls) : 0.0;
  s.staleSpells = m_staleSpells;
  s.portLosses = m_portLosses;
  return s;
}

}  // namespace movra
