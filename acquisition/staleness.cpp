// SPDX-License-Identifier: GPL-3.0-or-later
#include "staleness.h"

namespace movra {

// Clears the stale mark without reporting it, so Connect reads stale() before calling this.
void Staleness::Begin(Clock::time_point now, WallClock::time_point wall) {
  m_hasReading = false;
  m_stale = false;
  m_base = now.time_since_epoch().count();
  m_wall = wall.time_since_epoch().count();
}

bool Staleness::Reading(Clock::time_point now, WallClock::time_point wall) {
  m_base = now.time_since_epoch().count();
  m_wall = wall.time_since_epoch().count();
  m_hasReading = true;
  // True just for the reading that ends a stale spell; the exchange reads and clears the mark in
  // one step.
  return m_stale.exchange(false);
}

bool Staleness::NoReading(Clock::time_point now) {
  // Already reported: a spell without readings returns true once.
  if (m_stale) return false;
  // At exactly 600 ms the mark is set; at 599 ms it is not.
  if (now - Clock::time_point(Clock::duration(m_base.load())) < kStaleAfter) return false;
  m_stale = true;
  return true;
}

WallClock::time_point Staleness::since() const { return WallClock::time_point(WallClock::duration(m_wall.load())); }

bool Staleness::current(Clock::time_point now) const {
  // m_base may hold the begin's time, so m_hasReading must be checked too.
  return m_hasReading && now - Clock::time_point(Clock::duration(m_base.load())) <= kStaleAfter;
}

Clock::time_point Staleness::staleAt() const {
  return Clock::time_point(Clock::duration(m_base.load())) + kStaleAfter;
}

}  // namespace movra
