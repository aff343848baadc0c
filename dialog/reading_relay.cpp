// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_relay.h"

#include <utility>

namespace movra::dialog {

void ReadingRelay::OnReading(const ReadingEvent& reading, const History& history) {
  if (m_gauge) m_gauge->AddReading(reading.value);
  {
    std::lock_guard lock(m_mutex);
    m_newReading = true;
    m_reading.text = reading.text;
    m_reading.value = reading.value;
    m_reading.history = history;
    m_reading.time = reading.time;
  }
  Post();
}

void ReadingRelay::OnStale(bool stale, WallClock::time_point since) {
  {
    std::lock_guard lock(m_mutex);
    m_stale = stale;
    m_since = since;
    m_staleChanged = true;
  }
  Post();
}

void ReadingRelay::OnRecordFailed(const std::string& path, const std::string& reason) {
  m_view.Post([this, path, reason] {
    if (m_handlers.recordFailed) m_handlers.recordFailed(path, reason);
  });
}

void ReadingRelay::Post() {
  if (m_pending.exchange(true)) return;  // the call already queued will show this too
  ++m_posted;
  m_view.Post([this] { Deliver(); });
}

void ReadingRelay::Deliver() {
  m_pending = false;
  bool newReading, staleChanged, stale;
  ShownReading reading;
  WallClock::time_point since;
  {
    std::lock_guard lock(m_mutex);
    newReading = std::exchange(m_newReading, false);
    staleChanged = std::exchange(m_staleChanged, false);
    if (newReading) reading = m_reading;
    stale = m_stale;
    since = m_since;
  }
  // The reading first: when the engine marked it stale after it came, the
  // mark is the newer news.
  if (newReading && m_handlers.reading) m_handlers.reading(reading);
  if (staleChanged && m_handlers.stale) m_handlers.stale(stale, since);
}

}  // namespace movra::dialog
