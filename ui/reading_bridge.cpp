// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_bridge.h"

#include <QMetaObject>
#include <utility>

namespace movra::ui {

// Worker calls store their news under m_mutex, then Post queues Deliver on m_context's thread,
// which passes copies to the handlers. Storing must come before Post: a call that finds m_pending
// set queues nothing and relies on the waiting Deliver.
void ReadingBridge::OnReading(const ReadingEvent& reading, const History& history) {
  {
    std::lock_guard lock(m_mutex);
    m_newReading = true;
    m_text = QString::fromStdString(reading.text);
    m_history = history;
  }
  Post();
}

void ReadingBridge::OnStale(bool stale, WallClock::time_point since) {
  {
    std::lock_guard lock(m_mutex);
    m_stale = stale;
    m_since = since;
    m_staleChanged = true;
  }
  Post();
}

void ReadingBridge::OnRecordFailed(const std::string& path, const std::string& reason) {
  // The strings are captured by value, since the queued call runs after the caller's references
  // may have ended.
  QMetaObject::invokeMethod(
      m_context,
      [this, path = QString::fromStdString(path), reason = QString::fromStdString(reason)] {
        if (m_handlers.recordFailed) m_handlers.recordFailed(path, reason);
      },
      Qt::QueuedConnection);
}

void ReadingBridge::Post() {
  if (m_pending.exchange(true)) return;  // the call already queued will show this too
  ++m_posted;
  QMetaObject::invokeMethod(m_context, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ReadingBridge::Deliver() {
  // Cleared before the copy: news stored after it then queues another call instead of being
  // stranded.
  m_pending = false;
  bool newReading, staleChanged, stale;
  QString text;
  History history;
  WallClock::time_point since;
  {
    // The lock covers only the copying, so a slow handler never holds up a worker.
    std::lock_guard lock(m_mutex);
    newReading = std::exchange(m_newReading, false);
    staleChanged = std::exchange(m_staleChanged, false);
    text = m_text;
    history = m_history;
    stale = m_stale;
    since = m_since;
  }
  // The reading first: when the engine marked it stale after it came, the
  // mark is the newer news.
  if (newReading && m_handlers.reading) m_handlers.reading(text, history);
  if (staleChanged && m_handlers.stale) m_handlers.stale(stale, since);
}

}  // namespace movra::ui
