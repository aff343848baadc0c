// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox without a broker or a thread: scripts of readings, retained
// messages, hand-overs to a library that takes all or stops part way,
// connections lost and made again, acknowledgements in any order; then
// what went out, in which order, what is counted, and what the operator is
// told. The gathering's timing on a clock of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "outbox.h"

namespace movra::publish {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string kReadingTopic = "plant/g/reading";
const std::string kStatusTopic = "plant/g/status";
const SteadyClock::time_point kStart = SteadyClock::time_point{} + 1h;

// Reading n: its time says which it is.
QueuedReading Numbered(int n) { return {WallClock::time_point{} + std::chrono::milliseconds(n), double(n)}; }
int NumberOf(const QueuedReading& r) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(r.time.time_since_epoch()).count());
}

// The outbox and a pretend library: ids from 1 up, in the order handed;
// what went out, by name ("3" for reading 3, "s:online" for a status).
class Script {
 public:
  explicit Script(std::size_t queueLimit, std::size_t window = kInFlightLimit, std::uint64_t eventLimit = UINT64_MAX)
      : box({kReadingTopic, queueLimit, eventLimit, 500ms}, window) {}

  // Readings next, next + 1, ...; the wake-ups Add asked for are counted.
  void Add(int n) {
    for (int i = 0; i < n; ++i) wakes += box.Add(Numbered(++m_added));
  }
  // One turn of the network thread, a second after the last (no
  // gathering holds anything back); the library takes the first
  // `takes` messages, all when negative, and `arriving` readings come
  // while it does.
  void Send(int takes = -1, int arriving = 0) {
    now += 1s;
    box.Take(now, sending);
    Add(arriving);
    int left = takes;
    auto take = [&](const std::string& name, std::vector<int>& ids) {
      if (left == 0) return false;
      if (left > 0) --left;
      ids.push_back(m_nextId);
      m_names[m_nextId++] = name;
      m_inFlight.push_back(ids.back());
      sent.push_back(name);
      return true;
    };
    bool taken = true;
    for (const RetainedMessage& m : sending.retained)
      if (!(taken = take("s:" + m.payload, sending.retainedIds))) break;
    for (const QueuedReading& r : sending.readings)
      if (!taken || !(taken = take(std::to_string(NumberOf(r)), sending.readingIds))) break;
    sending.refused = !taken;
    box.Handed(sending, now);
    box.Plan(now, false);
  }
  // The broker acknowledges the message at this place among those in
  // flight (0: the oldest).
  void Ack(std::size_t place) {
    ASSERT_LT(place, m_inFlight.size());
    box.Acknowledged(m_inFlight[place], now);
    m_inFlight.erase(m_inFlight.begin() + static_cast<std::ptrdiff_t>(place));
  }
  std::vector<std::string> notes() {
    std::vector<std::string> taken;
    box.TakeNotes(taken);
    return taken;
  }
  std::string sentText() const {
    std::string text;
    for (const std::string& s : sent) text += (text.empty() ? "" : " ") + s;
    return text;
  }

  Outbox box;
  Sending sending;
  SteadyClock::time_point now = kStart;
  std::vector<std::string> sent;
  int wakes = 0;

 private:
  int m_added = 0;
  int m_nextId = 1;
  std::map<int, std::string> m_names;
  std::vector<int> m_inFlight;
};

// A script's steps: "a5" adds five readings, "c" connects, "d" loses the
// connection, "s" sends, "s2" sends with a library that takes two and
// refuses the next ("s2+1": and a reading comes meanwhile; "s-1+1": takes
// all), "k0" acknowledges the oldest in flight, "r:TEXT" sets the status,
// "x" closes.
void Play(Script& script, const std::string& steps) {
  std::istringstream in(steps);
  for (std::string step; in >> step;) {
    const std::string rest = step.substr(1);
    switch (step[0]) {
      case 'a': script.Add(std::stoi(rest)); break;
      case 'c': script.box.Connected(); break;
      case 'd': script.box.Disconnected(); break;
      case 's': {
        const auto plus = rest.find('+');
        script.Send(rest.empty() || plus == 0 ? -1 : std::stoi(rest.substr(0, plus)),
                    plus == std::string::npos ? 0 : std::stoi(rest.substr(plus + 1)));
        break;
      }
      case 'k': script.Ack(std::stoul(rest)); break;
      case 'r': script.box.SetRetained(kStatusTopic, rest.substr(1)); break;
      case 'x': script.box.Close(script.now); break;
      default: FAIL() << "no such step: " << step;
    }
  }
}

const char* const kFull3 = "MQTT: the queue is full (3 readings); dropping the oldest";
const char* const kFull4 = "MQTT: the queue is full (4 readings); dropping the oldest";

TEST(Outbox, DeliversInOrderDropsTheOldestAndCountsWhatItDid) {
  struct Case {
    const char* name;
    std::size_t queueLimit, window;
    const char* steps;
    const char* sent;  // what went out, in order, resends included
    std::uint64_t published, queued, dropped;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"a full queue drops the oldest waiting", 3, 100, "a5 c s", "3 4 5", 0, 3, 2, {kFull3}},
      {"all in flight: the newest is dropped, and the spell's end is told", 3, 100, "c a3 s a2 k0 a1 s",
       "1 2 3 6", 1, 3, 2, {kFull3, "MQTT: 2 of the oldest readings were dropped while the queue was full"}},
      {"the window holds readings back; dropping takes waiting ones, never those in flight", 4, 2,
       "c a4 s a2 k0 k0 s", "1 2 5 6", 2, 2, 2,
       {kFull4, "MQTT: 2 of the oldest readings were dropped while the queue was full"}},
      {"a second spell is told again, with its own count", 3, 100, "c a3 s a1 k0 a2 k0 s", "1 2 3 6", 2, 2, 2,
       {kFull3, "MQTT: 1 of the oldest readings were dropped while the queue was full", kFull3,
        "MQTT: 1 of the oldest readings were dropped while the queue was full"}},
      {"nothing goes unconnected; the newest status goes first, once", 10, 100, "a2 r:online r:no-answer s c s",
       "s:no-answer 1 2", 0, 2, 0, {}},
      {"the status goes again on every connection; readings in flight are not the outbox's to resend", 10, 100,
       "r:online c a2 s d c s k0 k0 k0", "s:online 1 2 s:online", 2, 0, 0, {}},
      {"a library that stops part way: the rest goes back in order and waits for the next connection", 10, 100,
       "c a5 s2 a1 s d c s", "1 2 3 4 5 6", 0, 6, 0, {}},
      {"what comes while a batch is handed over goes after the batch's rest", 10, 100, "c a5 s2+1 d c s",
       "1 2 3 4 5 6", 0, 6, 0, {}},
      {"a status the library refused goes again, before the readings", 10, 100, "c r:online a2 s0 d c s",
       "s:online 1 2", 0, 2, 0, {}},
      {"readings in flight across a reconnect still fill the window", 10, 3, "c a5 s d c s k0 s", "1 2 3 4", 1,
       4, 0, {}},
      {"acknowledgements in any order, each counted once", 10, 100, "c a4 s k3 k0 k1 k0", "1 2 3 4", 4, 0, 0, {}},
      {"closed: no more readings, no status but the last", 10, 100, "c a1 x a1 r:online s", "1", 0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.queueLimit, c.window);
    Play(script, c.steps);
    EXPECT_EQ(script.sentText(), c.sent);
    const OutboxCounts counts = script.box.counts();
    EXPECT_EQ(counts.published, c.published);
    EXPECT_EQ(counts.queued, c.queued);
    EXPECT_EQ(counts.dropped, c.dropped);
    EXPECT_EQ(script.notes(), c.notes);
  }
}

TEST(Outbox, AnAcknowledgementItDoesNotKnowChangesNothing) {
  Script script(10);
  Play(script, "c r:online a2 s k0");
  script.box.Acknowledged(999, script.now);    // never handed out
  script.box.Acknowledged(1, script.now);      // the status's, acknowledged already
  EXPECT_EQ(script.box.counts().published, 0u);
  EXPECT_EQ(script.box.counts().queued, 2u);
  EXPECT_TRUE(script.box.WaitRetained("plant/g/other", 0ms)) << "a topic never set waits for nothing";
}

TEST(Outbox, TheNewestStatusCountsAsDeliveredWhateverTheOrderOfItsAcknowledgements) {
  // Two versions in flight; the newer is acknowledged first, then the older.
  Script script(10);
  Play(script, "c r:online s r:no-answer s");
  ASSERT_EQ(script.sentText(), "s:online s:no-answer");
  script.Ack(0);  // the older alone: the newest is not there yet
  EXPECT_FALSE(script.box.WaitRetained(kStatusTopic, 0ms));
  Script reversed(10);
  Play(reversed, "c r:online s r:no-answer s k1");
  EXPECT_TRUE(reversed.box.WaitRetained(kStatusTopic, 0ms));
  reversed.Ack(0);  // the older one late: still delivered
  EXPECT_TRUE(reversed.box.WaitRetained(kStatusTopic, 0ms));
}

TEST(Outbox, TakesNoMoreReadingsThanItsEventLimit) {
  Script script(10, 100, 3);
  Play(script, "c a5 s");
  EXPECT_EQ(script.sentText(), "1 2 3");
  EXPECT_EQ(script.box.counts().dropped, 0u) << "not taken is not dropped";
}

// The gathering, on the test's clock: after a batch, readings wait up to
// the gathering (500 ms here) or until a window's worth has come.
TEST(Outbox, GathersReadingsAfterABatchAndWakesOnlyWhenItWouldNotLook) {
  struct Case {
    const char* name;
    std::size_t queueLimit, window;
    int before;            // readings sent at kStart, which starts a gathering
    int during;            // then added
    std::chrono::milliseconds at;  // Take this long after kStart
    int taken;             // readings Take gives
    int wakes;             // Add's wake-ups among `during`
    // The plan once they are handed over: the acknowledgements are read
    // with the next batch, unless the window held readings back or the
    // queue could not take a gathering more.
    bool forInput;
  };
  const Case cases[] = {
      {"within the gathering nothing goes", 100, 100, 1, 3, 200ms, 0, 0, false},
      {"at its end all goes", 100, 100, 1, 3, 500ms, 3, 0, false},
      {"a full gathering goes at once and wakes once; the window keeps one back", 100, 4, 1, 5, 10ms, 4, 1, true},
      {"a small queue gathers half of it at most, and reads at once", 6, 100, 1, 4, 10ms, 4, 1, true},
      {"idle, the first reading wakes and goes", 100, 100, 0, 2, 0ms, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outbox box({kReadingTopic, c.queueLimit, UINT64_MAX, 500ms}, c.window);
    box.Connected();
    Sending sending;
    int id = 1;
    auto handAll = [&](SteadyClock::time_point now) {
      box.Take(now, sending);
      for (std::size_t i = 0; i < sending.readings.size(); ++i) sending.readingIds.push_back(id++);
      box.Handed(sending, now);
      return sending.readings.size();
    };
    if (c.before > 0) {
      for (int i = 0; i < c.before; ++i) box.Add(Numbered(i));
      ASSERT_EQ(handAll(kStart), static_cast<std::size_t>(c.before));
      box.Acknowledged(1, kStart);
    }
    box.Plan(kStart, false);
    int wakes = 0;
    for (int i = 0; i < c.during; ++i) wakes += box.Add(Numbered(100 + i));
    EXPECT_EQ(wakes, c.wakes);
    EXPECT_EQ(handAll(kStart + c.at), static_cast<std::size_t>(c.taken));
    EXPECT_EQ(box.Plan(kStart + c.at, false).forInput, c.forInput);
  }
}

TEST(Outbox, ClosingSendsWhatIsGatheredAtOnce) {
  Outbox box({kReadingTopic, 100, UINT64_MAX, 30s});
  box.Connected();
  Sending sending;
  box.Add(Numbered(1));
  box.Take(kStart, sending);
  sending.readingIds = {1};
  box.Handed(sending, kStart);
  box.Add(Numbered(2));
  box.Take(kStart + 1s, sending);
  EXPECT_TRUE(sending.readings.empty()) << "gathering for 30 s";
  EXPECT_TRUE(box.Plan(kStart + 1s, false).gathering);
  box.Close(kStart + 1s);
  EXPECT_FALSE(box.Plan(kStart + 1s, false).gathering);
  box.Take(kStart + 1s, sending);
  ASSERT_EQ(sending.readings.size(), 1u);
  EXPECT_EQ(NumberOf(sending.readings[0]), 2);
}

TEST(Outbox, ABacklogGoesOnAtBrokerSpeedAndIsReadAtOnce) {
  // More than the window: what the window held back goes as soon as
  // acknowledgements make room, not at the end of a gathering, and the
  // acknowledgements are read as they come.
  Outbox box({kReadingTopic, 100, UINT64_MAX, 500ms}, 3);
  box.Connected();
  for (int i = 0; i < 7; ++i) box.Add(Numbered(i));
  Sending sending;
  int id = 1;
  for (const int expected : {3, 3, 1}) {
    box.Take(kStart, sending);
    ASSERT_EQ(sending.readings.size(), static_cast<std::size_t>(expected));
    for (std::size_t i = 0; i < sending.readings.size(); ++i) sending.readingIds.push_back(id++);
    box.Handed(sending, kStart);
    if (expected == 3) {
      EXPECT_TRUE(box.Plan(kStart, false).forInput) << "draining";
      for (int k = id - 3; k < id; ++k) box.Acknowledged(k, kStart);
    }
  }
  EXPECT_TRUE(box.Plan(kStart, false).gathering) << "caught up: the next readings are gathered";
  EXPECT_EQ(box.counts().published, 6u);
}

TEST(Outbox, AStatusWakesTheNetworkThreadOnlyWhileConnected) {
  Outbox box({kReadingTopic, 100, UINT64_MAX, 500ms});
  EXPECT_FALSE(box.SetRetained(kStatusTopic, "online")) << "it goes with the connection";
  box.Connected();
  EXPECT_TRUE(box.SetRetained(kStatusTopic, "no-answer"));
  box.Close(kStart);
  EXPECT_FALSE(box.SetRetained(kStatusTopic, "online")) << "closed";
  EXPECT_TRUE(box.SetRetained(kStatusTopic, "offline", true));
  Sending sending;
  box.Take(kStart, sending);
  ASSERT_EQ(sending.retained.size(), 1u);
  EXPECT_EQ(sending.retained[0].payload, "offline");
}

TEST(Outbox, WaitDrainedEndsWhenNothingCanBeDelivered) {
  Outbox box({kReadingTopic, 100, UINT64_MAX, 500ms});
  box.Add(Numbered(1));
  box.Close(SteadyClock::now());
  box.StopWaiting();
  const auto start = SteadyClock::now();
  box.WaitDrained(30s);
  EXPECT_LT(SteadyClock::now() - start, 10s);
  EXPECT_EQ(box.counts().queued, 1u);
}

}  // namespace
}  // namespace movra::publish
