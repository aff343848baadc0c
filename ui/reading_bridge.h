// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "reading_sink.h"

namespace movra::ui {

// Carries readings from the polling thread to the GUI thread. The worker
// leaves the newest reading here and posts at most one queued call; the GUI
// thread takes whatever is newest when it runs. The worker never waits.
class ReadingBridge final : public IReadingSink {
 public:
  using Show = std::function<void(const QString& text, const History& history)>;
  ReadingBridge(QObject* guiContext, Show show) : m_context(guiContext), m_show(std::move(show)) {}

  void OnReading(const ReadingEvent& reading, const History& history) override;
  std::uint64_t postedCalls() const { return m_posted; }

 private:
  void Deliver();

  QPointer<QObject> m_context;
  Show m_show;
  std::mutex m_mutex;
  QString m_text;
  History m_history{};
  std::atomic<bool> m_pending{false};
  std::atomic<std::uint64_t> m_posted{0};
};

}  // namespace movra::ui
