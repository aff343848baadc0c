// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace movra::publish {

// How a connection attempt ended, as far as the wait before the next goes.
enum class AttemptEnd {
  Lost,         // the broker had accepted it: it went away, or the network did
  Unreachable,  // no TCP connection: refused, reset, no route, no answer within RetrySettings::connectWithin
  Refused,      // the broker is there and said no: a refused CONNACK, a TLS handshake that failed, no CONNACK
};

struct RetrySettings {
  // After a lost connection, the first attempt: a broker that restarts is
  // back within moments.
  std::chrono::milliseconds afterLost{100};
  // While the broker is away, an attempt begins this often (a refused TCP
  // connection costs the broker's host one RST; a SYN to a host that is
  // down costs it nothing), so that the connection is back within about
  // this long of the broker's return however long it was away.
  std::chrono::milliseconds unreachableEvery{1000};
  // A TCP connection not made within this long is given up and tried
  // afresh: the system's own SYN retries wait 1, 2, 4 ... 64 s, and would
  // find a broker's host that came back only at the next of them.
  std::chrono::milliseconds connectWithin{1000};
  // A broker that refuses is asked again no sooner than this, doubling up
  // to refusedMax: it is there, it spends a handshake on each attempt, and
  // what it refuses changes only when someone changes it.
  std::chrono::milliseconds refusedFirst{5000};
  std::chrono::milliseconds refusedMax{60000};
};

// The waits between connection attempts. Its own clock is the attempts'
// lengths, so that a test plays an outage of any length at once.
class RetrySchedule {
 public:
  explicit RetrySchedule(RetrySettings settings) : m_settings(settings) {}

  // The wait before the next attempt, after one that took `took` (from the
  // start of its connect to its end) and ended as end.
  std::chrono::milliseconds After(AttemptEnd end, std::chrono::milliseconds took);
  // The broker accepted a connection: its refusals are over.
  void Accepted() { m_refusedWait = {}; }

  const RetrySettings& settings() const { return m_settings; }

 private:
  const RetrySettings m_settings;
  std::chrono::milliseconds m_refusedWait{};  // the last wait after a refusal; 0: none since an acceptance
};

}  // namespace movra::publish
