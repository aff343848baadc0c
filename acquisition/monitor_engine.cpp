// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_engine.h"

#include <algorithm>
#include <cmath>

#include "worker_guard.h"

namespace movra {

// Starts the polling thread, stops both workers in order, and answers other threads from atomics
// and the locked history without waiting for the link. Recording commands take effect only once
// connected; the recorder then gets its values through RecordValue. The polling thread starts
// last, when the state it uses is built.
MonitorEngine::MonitorEngine(IReadingSink* sink, EngineOptions options)
    : m_sink(sink),
      m_options(std::move(options)),
      m_linkOwner({m_options.settlePause, m_options.reopenEvery}),
      m_recorder(sink, [this](Clock::time_point now) { return RecordValue(now); }) {
  std::fill(std::begin(m_historyY), std::end(m_historyY), 0.0);
  // Idle until the operator connects.
  m_pollThread = std::thread([this] { Guarded(m_sink, "polling", [this] { PollingWorker(); }); });
}

MonitorEngine::~MonitorEngine() { Stop(); }

void MonitorEngine::Stop() {
  // A second caller meanwhile waits here until the first is through. The polling thread, and so a
  // sink called on it, must not call Stop: a thread cannot join itself.
  std::call_once(m_stopOnce, [this] {
    m_linkOwner.Stop();
    m_recorder.RequestStop();
    std::this_thread::sleep_for(m_options.stopPause);
    // Neither worker ever waits for the caller, so both joins end: the
    // polling worker within its transaction (200 ms) or a reopen's settle
    // pause, the recording worker at once, its pause being cut short.
    m_pollThread.join();
    m_recorder.FinishStop();
  });
}

std::optional<double> MonitorEngine::RecordValue(Clock::time_point now) const {
  if (!m_staleness.current(now)) return std::nullopt;
  // One copy of the atomic, so the value tested for NaN is the value returned even if a poll
  // stores another in between.
  const double v = m_lastReading;
  if (std::isnan(v)) return std::nullopt;
  return v;
}

RecordToggle MonitorEngine::ToggleRecording() {
  if (!m_connected) return {m_recorder.recording(), {}, {}, {}};
  return m_recorder.Toggle(m_options.recordDirectory);
}

RecordToggle MonitorEngine::StartRecording(std::unique_ptr<RecordFile> file) {
  // A refused file is destroyed with the call, which closes it but leaves it on disk.
  if (!m_connected) return {m_recorder.recording(), {}, {}, {}};
  return m_recorder.Start(std::move(file));
}

void MonitorEngine::SetIntervalText(std::string_view text) { m_recorder.SetIntervalText(text); }

History MonitorEngine::history() const {
  std::lock_guard lock(m_historyMutex);
  History copy;
  std::copy(std::begin(m_historyY), std::end(m_historyY), copy.begin());
  return copy;
}

EngineStats MonitorEngine::stats() const {
  const PollCounters& c = m_counters;
  EngineStats s;
  s.polls = c.polls;
  s.readings = c.readings;
  s.timeouts = c.timeouts;
  s.rejects.badCrc = static_cast<std::uint32_t>(c.badCrc);
  s.rejects.exception = static_cast<std::uint32_t>(c.exceptions);
  s.rejects.malformed = static_cast<std::uint32_t>(c.malformed);
  // Nanoseconds to milliseconds, then per poll: 150,000,000 ns over 3 polls gives 150 / 3 = 50 ms.
  s.meanTransactionMs =
      s.polls ? static_cast<double>(c.transactionNs) / 1e6 / static_cast<double>(s.polls) : 0.0;
  s.staleSpells = c.staleSpells;
  s.portLosses = c.portLosses;
  return s;
}

}  // namespace movra
