// SPDX-License-Identifier: GPL-3.0-or-later
// The waits between connection attempts, played on a clock of the test's
// own: outages from a moment to hours, at a broker whose host refuses the
// connection at once or drops the SYNs; when the connection is back after
// the broker's return, how often a broker that is away is asked, and how
// long one that refuses is left alone.
#include <gtest/gtest.h>

#include "retry_schedule.h"

namespace movra::publish {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct Played {
  milliseconds backAfter;   // from the broker's return to the attempt that reaches it
  std::size_t attempts;     // while it was away
};

// The connection is lost at 0; the broker is away for `outage`; an attempt
// while it is away takes `attemptTakes` (a refused TCP connection: a
// moment; a host that drops the SYNs: until connectWithin).
Played PlayOutage(RetrySchedule& schedule, milliseconds outage, milliseconds attemptTakes) {
  Played played{};
  milliseconds now = schedule.After(AttemptEnd::Lost, 0ms);
  while (now < outage) {
    ++played.attempts;
    now += attemptTakes;
    now += schedule.After(AttemptEnd::Unreachable, attemptTakes);
  }
  played.backAfter = now - outage;
  return played;
}

TEST(RetrySchedule, AfterAnyOutageTheConnectionIsBackWithinASecondOfTheBrokersReturn) {
  const RetrySettings settings;
  const milliseconds outages[] = {50ms, 300ms, 2s, 20s, 5min, 3h};
  const milliseconds takes[] = {1ms, settings.connectWithin};
  for (const milliseconds outage : outages) {
    for (const milliseconds took : takes) {
      SCOPED_TRACE("outage " + std::to_string(outage.count()) + " ms, attempts of " + std::to_string(took.count()) +
                   " ms");
      RetrySchedule schedule(settings);
      const Played played = PlayOutage(schedule, outage, took);
      // What remains of the 2 s is the TCP and MQTT handshakes'.
      EXPECT_LE(played.backAfter, 1000ms);
      // Never more than one attempt a second, whatever the outage's length.
      EXPECT_LE(played.attempts, static_cast<std::size_t>(outage / 1s) + 2);
    }
  }
}

TEST(RetrySchedule, ABrokerThatRefusesWaitsLongerEachTimeAndFarLongerThanOneAway) {
  const RetrySettings settings;
  RetrySchedule schedule(settings);
  std::vector<milliseconds> waits;
  for (int i = 0; i < 7; ++i) waits.push_back(schedule.After(AttemptEnd::Refused, 20ms));
  EXPECT_EQ(waits, (std::vector<milliseconds>{5s, 10s, 20s, 40s, 60s, 60s, 60s}));
  for (const milliseconds wait : waits) EXPECT_GT(wait, schedule.After(AttemptEnd::Unreachable, 1ms));
  // Refused, then away for a while: its refusal is not forgotten until it accepts.
  schedule.After(AttemptEnd::Unreachable, 1ms);
  EXPECT_EQ(schedule.After(AttemptEnd::Refused, 20ms), 60s);
  schedule.Accepted();
  EXPECT_EQ(schedule.After(AttemptEnd::Lost, 0ms), settings.afterLost);
  EXPECT_EQ(schedule.After(AttemptEnd::Refused, 20ms), 5s) << "accepted since: a refusal starts again";
}

}  // namespace
}  // namespace movra::publish
