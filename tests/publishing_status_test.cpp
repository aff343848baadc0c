// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing panel's state line, one row per state the publisher can be
// in, the drops of a full queue said whatever the state.
#include <gtest/gtest.h>

#include <ctime>

#include "publishing_status.h"

namespace movra::dialog {
namespace {

// 14:03:07 local time today.
WallClock::time_point LocalClock(int hour, int minute, int second) {
  std::time_t now = std::time(nullptr);
  // Copies the result, because localtime hands out a pointer to storage that later calls may
  // overwrite.
  std::tm local = *std::localtime(&now);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime work out whether summer time applies at the wanted hour. The flag taken over from
  // the present moment could be wrong on a day the clocks change and shift the result by an hour.
  local.tm_isdst = -1;
  // The quarter second shows that the line gives whole seconds: 14:03:07.250 must read 14:03:07.
  return WallClock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(250);
}

TEST(PublishingStateLine, SaysTheStateInTheOperatorsWords) {
  const WallClock::time_point since = LocalClock(14, 3, 7);
  struct Case {
    const char* name;
    PublishingStatus status;
    const char* line;
  };
  // Several rows set more than one field to pin down which wins. Off beats connected, and a
  // refusal beats the offline time. A problem that begins with "TLS: " is shown without that
  // prefix, while "Connection refused" gives way to the offline time and the queue. Drops are
  // added at the end when there are any.
  const Case cases[] = {
      {"off", {.on = false, .connected = true, .host = "broker.plant"}, "off"},
      {"connected", {.on = true, .connected = true, .host = "broker.plant", .queued = 3}, "connected to broker.plant"},
      {"offline", {.on = true, .host = "broker.plant", .problem = "Connection refused", .offlineSince = since,
                   .queued = 412},
       "offline since 14:03:07 with 412 queued"},
      {"never reached", {.on = true, .host = "broker.plant", .offlineSince = since}, "offline since 14:03:07 with 0 queued"},
      {"refused",
       {.on = true, .refused = true, .host = "broker.plant", .refusal = "Connection Refused: not authorised",
        .offlineSince = since, .queued = 9},
       "refused (Connection Refused: not authorised)"},
      {"TLS failed",
       {.on = true, .host = "broker.plant",
        .problem = "TLS: the broker's certificate is signed by an unknown CA (self-signed certificate)",
        .offlineSince = since, .queued = 9},
       "TLS failed (the broker's certificate is signed by an unknown CA (self-signed certificate))"},
      {"drops, connected again",
       {.on = true, .connected = true, .host = "broker.plant", .dropped = 1500},
       "connected to broker.plant; 1500 dropped from a full queue"},
      {"drops, still away",
       {.on = true, .host = "broker.plant", .offlineSince = since, .queued = 100000, .dropped = 7},
       "offline since 14:03:07 with 100000 queued; 7 dropped from a full queue"},
  };
  for (const Case& c : cases) EXPECT_EQ(PublishingStateLine(c.status), c.line) << c.name;
}

}  // namespace
}  // namespace movra::dialog
