// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_engine.h"
#include "number_text.h"

namespace movra {

void MonitorEngine::PollingWorker() {
  // A command waiting for the link goes first: the worker does not take
  // the link again until the command has given it back. Suspended by a
  // command (zero, a change: 2 to 3 s) the reading still ages: it goes
  // stale on time, as the record's lines do.
  const LinkOwner::Deadline staleAt = [this]() -> std::optional<Clock::time_point> {
    if (!m_connected || m_staleness.stale()) return std::nullopt;
    return m_staleness.staleAt();
  };
  for (;;) {
    switch (m_linkOwner.AwaitTurn(staleAt)) {
      case LinkOwner::Turn::Stop:
        return;
      case LinkOwner::Turn::Deadline:
        NoteReading(false, Clock::now(), {});
        break;
      case LinkOwner::Turn::Poll:
        PollOnce();
        break;
    }
  }
}

void MonitorEngine::NoteReading(bool reading, Clock::time_point now, WallClock::time_point wall) {
  const bool changed = reading ? m_staleness.Reading(now, wall) : m_staleness.NoReading(now);
  if (!changed) return;
  if (m_staleness.stale()) ++m_counters.staleSpells;
  if (m_sink) m_sink->OnStale(m_staleness.stale(), m_staleness.since());
}

void MonitorEngine::PollOnce() {
  ReadResult result;
  Clock::time_point end;
  bool polled = false, lost = false, back = false;
  std::optional<LinkSettings> up;  // the port is back
  {
    LinkOwner::Access access(m_linkOwner);
    // Polling may have been suspended while this pass waited for the link.
    if (!m_linkOwner.polling()) return;
    if (SerialLink* link = access.link()) {
      polled = true;
      const auto start = Clock::now();
      result = ReadDisplacement(*link, m_address, m_resolution, m_gain, m_offset);
      end = Clock::now();
      m_counters.transactionNs +=
          static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
      if (result.outcome == ReadOutcome::PortFailed || result.outcome == ReadOutcome::WriteFailed) {
        // A pulled adapter: let go of the port at once, so the device can
        // go and come back under its name.
        access.Lose();
        ++m_counters.portLosses;
        lost = true;
      }
    } else if (access.ReopenIfBack()) {
      // Back under its name: the same port with the same settings.
      back = true;
      up = access.settings(m_address);
      if (!m_connected) {
        // A connect that found no port: it is made now, and the wait for
        // its first reading starts now, as for a connect that opened it.
        m_connected = true;
        m_staleness.Begin(Clock::now(), WallClock::now());
      }
    }
  }
  if (lost && m_sink) m_sink->OnPortLost();
  if (back && m_sink) {
    m_sink->OnPortBack();
    m_sink->OnLinkUp(*up);
  }

  if (!polled) {
    m_value = kNoReading;
    // Before a connect has opened its port no reading was current: nothing
    // to mark.
    if (m_connected) NoteReading(false, Clock::now(), {});
    if (!back) m_linkOwner.Pause(m_options.lostCheck);
    return;
  }

  ++m_counters.polls;
  m_counters.badCrc += result.rejects.badCrc;
  m_counters.exceptions += result.rejects.exception;
  m_counters.malformed += result.rejects.malformed;
  if (result.outcome == ReadOutcome::Reading) ++m_counters.readings;
  else ++m_counters.timeouts;
  // Every poll leaves its outcome: a reading, or none. A reading the sensor
  // did not send is never shown or recorded again.
  const bool reading = result.outcome == ReadOutcome::Reading;
  const WallClock::time_point wall = reading ? WallClock::now() : WallClock::time_point{};
  m_value = reading ? result.value : kNoReading;
  if (reading) m_lastReading = result.value;
  NoteReading(reading, end, wall);

  // Every reading the sensor sent is shown, whatever its value (a
  // calibration may put it anywhere, -57.655 say); a poll without one
  // shows nothing, its marker is no reading. ReadDisplacement gives no
  // reading for a value that is not finite.
  const double v = result.value;
  if (reading) {
    ReadingEvent event{v, FormatFixed(v), wall};
    History copy;
    {
      std::lock_guard lock(m_historyMutex);
      for (int i = 0; i < kHistorySize - 1; ++i) m_historyY[i] = m_historyY[i + 1];
      m_historyY[kHistorySize - 1] = v;
      std::copy(std::begin(m_historyY), std::end(m_historyY), copy.begin());
    }
    if (m_sink) m_sink->OnReading(event, copy);
  }
  // Every answered poll is followed by the pause, shown or not; a poll
  // without an answer has already waited out its 200 ms.
  if (result.answered) m_linkOwner.Pause(m_options.pollPause);
}

}  // namespace movra
