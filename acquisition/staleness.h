// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>

#include "reading_sink.h"
#include "sensor_transport.h"

namespace movra {

// A reading is no longer current once polls have brought no reading for
// this long: three polls at their 200 ms answer limit. Every front end
// takes this one rule: the window's stale mark, movra-cli's summary, the
// record lines and the publisher's status.
inline constexpr std::chrono::milliseconds kStaleAfter{600};

// When the last reading came, and whether it has gone stale. Written by the
// polling worker; read from any thread.
class Staleness {
 public:
  // Polling begins (a connect): no reading yet, the wait counts from now.
  void Begin(Clock::time_point now, WallClock::time_point wall);
  // What a pass of the polling worker brought. Each returns true when the
  // stale state changed.
  bool Reading(Clock::time_point now, WallClock::time_point wall);
  bool NoReading(Clock::time_point now);

  bool stale() const { return m_stale.load(); }
  // The last reading's time, or when polling began if none came since.
  WallClock::time_point since() const;
  // True while the last reading is current: it came no longer than
  // kStaleAfter before now.
  bool current(Clock::time_point now) const;
  // When the last reading (or the begin) goes stale without another.
  Clock::time_point staleAt() const;

 private:
  std::atomic<bool> m_hasReading{false};
  std::atomic<bool> m_stale{false};
  std::atomic<Clock::rep> m_base{0};      // steady time of the last reading or the begin
  std::atomic<WallClock::rep> m_wall{0};  // the same moment on the wall clock
};

}  // namespace movra
