// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "monitor_engine.h"

namespace movra {

void MonitorEngine::PollingWorker() {
  for (;;) {
    {
      std::unique_lock lock(m_pollMutex);
      m_pollWake.wait(lock, [this] { return m_bQuit || m_bPolling; });
      if (m_bQuit) return;
    }

    ReadResult result;
    {
      std::lock_guard link(m_linkMutex);
      // Polling may have been suspended while this pass waited for the link.
      if (!m_bPolling || !m_pLink) continue;
      const auto start = Clock::now();
      result = ReadDisplacement(*m_pLink, m_nAddress, m_fResolution, m_fK, m_fB);
      m_transactionNs += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
    ++m_polls;
    m_badCrc += result.rejects.badCrc;
    m_exceptions += result.rejects.exception;
    m_malformed += result.rejects.malformed;
    if (result.outcome == ReadOutcome::Reading) {
      ++m_readings;
      m_portFailuresInARow = 0;
    } else {
      ++m_timeouts;
      const bool portFailed = result.outcome == ReadOutcome::WriteFailed ||
                              result.outcome == ReadOutcome::PortFailed ||
                              result.outcome == ReadOutcome::NotReady;
      m_portFailuresInARow = portFailed ? m_portFailuresInARow + 1 : 0;
    }
    // Every poll leaves its outcome: a reading, or the time-out marker. A
    // reading the sensor did not send is never shown or recorded again.
    m_fValue = result.value;

    const float v = m_fValue;
    if (!(v > -50.0f)) continue;  // the marker, -50 and below, NaN: next poll at once

    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    History copy;
    {
      std::lock_guard lock(m_historyMutex);
      for (int i = 0; i < kHistorySize - 1; ++i) g_historyY[i] = g_historyY[i + 1];
      g_historyY[kHistorySize - 1] = v;
      std::copy(std::begin(g_historyY), std::end(g_historyY), copy.begin());
    }
    if (m_sink) m_sink->OnReading(text, copy);

    std::unique_lock lock(m_pollMutex);
    m_pollWake.wait_for(lock, m_options.pollPause, [this] { return m_bQuit.load(); });
  }
}

}  // namespace movra
