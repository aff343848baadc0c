// SPDX-License-Identifier: GPL-3.0-or-later
// The stale rule on a clock the test holds: a reading is current for
// kStaleAfter after it came, the change is told once each way.
#include <gtest/gtest.h>

#include "staleness.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

const Clock::time_point kT0 = Clock::time_point(100s);
const WallClock::time_point kWall0 = WallClock::time_point(1'800'000'000s);

TEST(Staleness, AReadingIsCurrentForItsTimeAndNoLonger) {
  struct Case {
    const char* name;
    Clock::duration after;  // since the reading
    bool current;
    bool goesStale;  // NoReading at that moment changes the state
  };
  const Case cases[] = {
      {"at once", 0ms, true, false},
      {"a poll later", 200ms, true, false},
      {"just before the limit", kStaleAfter - 1ms, true, false},
      {"at the limit", kStaleAfter, true, true},
      {"past it", kStaleAfter + 1ms, false, true},
  };
  for (const Case& c : cases) {
    Staleness s;
    s.Begin(kT0, kWall0);
    EXPECT_FALSE(s.current(kT0)) << c.name << ": no reading yet";
    EXPECT_FALSE(s.Reading(kT0 + 1s, kWall0 + 1s)) << c.name << ": it was not stale";
    EXPECT_EQ(s.current(kT0 + 1s + c.after), c.current) << c.name;
    EXPECT_EQ(s.staleAt(), kT0 + 1s + kStaleAfter) << c.name;
    EXPECT_EQ(s.NoReading(kT0 + 1s + c.after), c.goesStale) << c.name;
    EXPECT_EQ(s.stale(), c.goesStale) << c.name;
    EXPECT_EQ(s.since(), kWall0 + 1s) << c.name << ": the reading's time";
  }
}

TEST(Staleness, TheChangeIsToldOnceEachWay) {
  Staleness s;
  s.Begin(kT0, kWall0);
  // No reading since the begin: stale once the limit has passed from it.
  EXPECT_FALSE(s.NoReading(kT0 + kStaleAfter - 1ms));
  EXPECT_TRUE(s.NoReading(kT0 + kStaleAfter));
  EXPECT_FALSE(s.NoReading(kT0 + kStaleAfter + 200ms)) << "told again";
  EXPECT_EQ(s.since(), kWall0) << "when polling began";
  EXPECT_TRUE(s.Reading(kT0 + 2s, kWall0 + 2s)) << "current again: a change";
  EXPECT_FALSE(s.stale());
  EXPECT_FALSE(s.Reading(kT0 + 2s + 50ms, kWall0 + 2s + 50ms)) << "no change";
  // A new begin (a connect) forgets the old reading.
  s.Begin(kT0 + 10s, kWall0 + 10s);
  EXPECT_FALSE(s.current(kT0 + 10s));
  EXPECT_FALSE(s.stale());
  EXPECT_EQ(s.staleAt(), kT0 + 10s + kStaleAfter);
}

}  // namespace
}  // namespace movra
