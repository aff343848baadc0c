// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_bridge.h"

#include <QMetaObject>

namespace movra::ui {

void ReadingBridge::OnReading(const ReadingEvent& reading, const History& history) {
  {
    std::lock_guard lock(m_mutex);
    m_text = QString::fromStdString(reading.text);
    m_history = history;
  }
  if (m_pending.exchange(true)) return;  // the call already queued will show this one
  ++m_posted;
  QMetaObject::invokeMethod(m_context, [this] { Deliver(); }, Qt::QueuedConnection);
}

void ReadingBridge::Deliver() {
  m_pending = false;
  QString text;
  History history;
  {
    std::lock_guard lock(m_mutex);
    text = m_text;
    history = m_history;
  }
  m_show(text, history);
}

}  // namespace movra::ui
