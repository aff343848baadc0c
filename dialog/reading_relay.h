// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "dialog_view.h"
#include "gauge.h"
#include "reading_sink.h"

namespace movra::dialog {

// Carries what the engine reports from its worker threads to the window's
// thread; the workers never wait. Readings and the stale state: the worker
// leaves the newest here and posts at most one call, and the window's
// thread takes whatever is newest when it runs, so a window that falls
// behind draws once, the newest. A failed record: one call each, none lost.
// The gauge, when given, takes every reading on the worker's thread, so
// that its statistics miss none of those the window skips.
class ReadingRelay final : public IReadingSink {
 public:
  struct Handlers {
    std::function<void(const ShownReading& reading)> reading;
    // The engine's stale state; a reading that came after it is shown first.
    std::function<void(bool stale, WallClock::time_point since)> stale;
    std::function<void(const std::string& path, const std::string& reason)> recordFailed;
  };
  ReadingRelay(IDialogView& view, Handlers handlers, gauge::Gauge* gauge = nullptr)
      : m_view(view), m_handlers(std::move(handlers)), m_gauge(gauge) {}

  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnStale(bool stale, WallClock::time_point since) override;
  void OnRecordFailed(const std::string& path, const std::string& reason) override;
  std::uint64_t postedCalls() const { return m_posted; }

 private:
  void Post();
  void Deliver();

  IDialogView& m_view;
  Handlers m_handlers;
  gauge::Gauge* m_gauge;
  std::mutex m_mutex;  // guards the newest state below
  bool m_newReading = false;
  ShownReading m_reading;
  bool m_stale = false;
  bool m_staleChanged = false;
  WallClock::time_point m_since{};
  std::atomic<bool> m_pending{false};
  std::atomic<std::uint64_t> m_posted{0};
};

}  // namespace movra::dialog
