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

// Carries what the engine reports from its worker threads to the GUI thread;
// the workers never wait. Readings and the stale state: the worker leaves
// the newest here and posts at most one queued call, and the GUI thread
// takes whatever is newest when it runs. A failed record: one queued call
// each, none lost.
class ReadingBridge final : public IReadingSink {
 public:
  struct Handlers {
    std::function<void(const QString& text, const History& history)> reading;
    // The engine's stale state; it ends the mark before the reading that
    // ends it.
    std::function<void(bool stale, WallClock::time_point since)> stale;
    std::function<void(const QString& path, const QString& reason)> recordFailed;
  };
  ReadingBridge(QObject* guiContext, Handlers handlers) : m_context(guiContext), m_handlers(std::move(handlers)) {}

  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnStale(bool stale, WallClock::time_point since) override;
  void OnRecordFailed(const std::string& path, const std::string& reason) override;
  std::uint64_t postedCalls() const { return m_posted; }

 private:
  void Post();
  void Deliver();

  QPointer<QObject> m_context;
  Handlers m_handlers;
  std::mutex m_mutex;  // guards the newest state below
  bool m_newReading = false;
  QString m_text;
  History m_history{};
  bool m_stale = false;
  bool m_staleChanged = false;
  WallClock::time_point m_since{};
  std::atomic<bool> m_pending{false};
  std::atomic<std::uint64_t> m_posted{0};
};

}  // namespace movra::ui
