// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher fed directly, against a broker of the test's own: when its
// messages go. Each goes within about a gathering of its coming, whatever
// came before it (a quiet spell, a steady stream, a burst larger than the
// window), not when the next one comes or at the end; a gathering holds
// readings back but not a status change; Finish sends what it holds at once.
// A full queue while the broker is away; the link's settings in the status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "broker.h"
#include "broker_subscriber.h"
#include "mqtt_publisher.h"

namespace movra::publish {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using test::Broker;
using test::BrokerSubscriber;

const std::string kPrefix = "plant/line4/gauge7";
const std::string kReadingTopic = kPrefix + "/reading";
const std::string kStatusTopic = kPrefix + "/status";

// The message's own time, the key of a reading.
std::string TimeOf(const std::string& payload) {
  const auto at = payload.find("\"time\":\"");
  return at == std::string::npos ? std::string() : payload.substr(at + 8, payload.find('"', at + 8) - at - 8);
}

class PublisherOnBroker : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(broker.Start()) << broker.log();
    subscriber = std::make_unique<BrokerSubscriber>(
        broker.port(), kPrefix,
        std::string("movra-test-") + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(subscriber->Start());
  }

  // A publisher of record lines gathering for `gather`; connected unless
  // the broker is away. Its notes for the operator are kept.
  MqttPublisher& Start(std::chrono::milliseconds gather, std::size_t queueLimit = kQueueLimit) {
    PublisherSettings settings;
    std::string error;
    settings.broker = *ParseBrokerUrl(broker.url(kPrefix), &error);
    settings.feed = PublishFeed::RecordLines;
    settings.gather = gather;
    settings.queueLimit = queueLimit;
    settings.retry.afterLost = settings.retry.unreachableEvery = 100ms;
    // Its keepalive checks (a quarter of it) wake it as well: far apart,
    // they cannot hide a reading that waits for nothing.
    settings.keepAliveS = 60;
    publisher = std::make_unique<MqttPublisher>(settings, [this](const std::string& text) {
      std::lock_guard lock(notesMutex);
      notes.push_back(text);
    });
    EXPECT_TRUE(publisher->Start(&error)) << error;
    if (broker.running()) {
      const auto deadline = SteadyClock::now() + 5s;
      while (!publisher->stats().connected && SteadyClock::now() < deadline) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(publisher->stats().connected);
    }
    return *publisher;
  }
  std::vector<std::string> told() {
    std::lock_guard lock(notesMutex);
    return notes;
  }

  // A record line whose time (1 ms after the last) tells it apart; when it came is kept.
  void line() {
    const WallClock::time_point time = first + std::chrono::milliseconds(came.size());
    came.emplace_back(FormatMessageTime(time), SteadyClock::now());
    publisher->OnRecordLine({time, 12.345, true});
  }
  bool WaitForReadings(std::size_t n, std::chrono::milliseconds within) {
    return subscriber->WaitFor([&] { return subscriber->countLocked(kReadingTopic) >= n; }, within);
  }
  bool WaitForState(const std::string& state, std::chrono::milliseconds within) {
    return subscriber->WaitFor(
        [&] { return subscriber->lastLocked(kStatusTopic).find("\"state\":\"" + state + "\"") != std::string::npos; },
        within);
  }

  Broker broker;
  std::unique_ptr<BrokerSubscriber> subscriber;
  std::unique_ptr<MqttPublisher> publisher;
  std::mutex notesMutex;
  std::vector<std::string> notes;
  const WallClock::time_point first = WallClock::now();
  std::vector<std::pair<std::string, SteadyClock::time_point>> came;  // time text, when it came
};

TEST_F(PublisherOnBroker, EachReadingGoesWithinAGatheringOfItsComing) {
  constexpr auto kGather = 300ms;
  // Generous for a loaded machine, and still shorter than the quiet spells
  // after each pattern: a reading that waits for the next one, or for the
  // end, comes later than this.
  constexpr auto kLate = kGather + 1200ms;
  constexpr auto kQuiet = 3s;
  Start(kGather);
  line();  // alone after a quiet spell
  std::this_thread::sleep_for(kQuiet);
  for (int i = 0; i < 12; ++i) {  // a steady stream, some gathered together
    line();
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(kQuiet);
  for (std::size_t i = 0; i < 2 * kInFlightLimit + 50; ++i) line();  // more than the window at once
  std::this_thread::sleep_for(100ms);
  line();  // alone, while the burst's acknowledgements come
  std::this_thread::sleep_for(kQuiet);

  // All are there before the end, in order, each in time.
  ASSERT_TRUE(WaitForReadings(came.size(), 1s));
  std::vector<BrokerSubscriber::Message> got;
  for (const auto& m : subscriber->messages())
    if (m.topic == kReadingTopic) got.push_back(m);
  ASSERT_EQ(got.size(), came.size()) << "nothing doubled on a steady connection";
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(TimeOf(got[i].payload), came[i].first) << "reading " << i;
    EXPECT_LT(got[i].arrived - came[i].second, kLate) << "reading " << i << " came late";
  }
}

TEST_F(PublisherOnBroker, AGatheringHoldsReadingsBackButNotAStatusAndFinishSendsThemAtOnce) {
  MqttPublisher& p = Start(30s);
  p.OnLinkUp({"ttyUSB0", 38400, 0, 2, 1});
  ASSERT_TRUE(WaitForState("online", 5s));
  line();  // the first after a quiet spell goes at once, and a gathering begins
  ASSERT_TRUE(WaitForReadings(1, 5s));
  line();
  line();
  p.OnStale(true, WallClock::now());
  EXPECT_TRUE(WaitForState("no-answer", 5s)) << "a status change does not wait for the gathering";
  EXPECT_FALSE(WaitForReadings(2, 300ms)) << "the gathering holds the readings back";

  const auto finishing = SteadyClock::now();
  p.Finish();
  EXPECT_LT(SteadyClock::now() - finishing, 5s) << "Finish waits for no gathering";
  const PublisherStats stats = p.stats();
  EXPECT_EQ(stats.published, 3u);
  EXPECT_EQ(stats.queued, 0u);
  EXPECT_TRUE(WaitForReadings(3, 5s));
  EXPECT_TRUE(WaitForState("offline", 5s));
}

TEST_F(PublisherOnBroker, AFullQueueWhileTheBrokerIsAwayDropsTheOldestAndSaysHowMany) {
  // The subscriber's session outlives the broker's absence, so it gets
  // whatever comes after the restart.
  broker.Stop();
  MqttPublisher& p = Start(100ms, 5);
  for (int i = 0; i < 20; ++i) line();
  EXPECT_EQ(p.stats().dropped, 15u);
  ASSERT_TRUE(broker.Start()) << broker.log();
  ASSERT_TRUE(WaitForReadings(5, 10s));
  p.Finish();
  const PublisherStats stats = p.stats();
  EXPECT_EQ(stats.published, 5u);
  EXPECT_EQ(stats.queued, 0u);
  EXPECT_EQ(stats.dropped, 15u);
  std::vector<std::string> got;
  for (const auto& m : subscriber->messages())
    if (m.topic == kReadingTopic) got.push_back(TimeOf(m.payload));
  std::vector<std::string> newest;
  for (std::size_t i = 15; i < came.size(); ++i) newest.push_back(came[i].first);
  EXPECT_EQ(got, newest) << "the oldest were dropped";
  const std::vector<std::string> said = told();
  auto saidOnce = [&](const std::string& text) { return std::count(said.begin(), said.end(), text) == 1; };
  EXPECT_TRUE(saidOnce("MQTT: the queue is full (5 readings); dropping the oldest")) << testing::PrintToString(said);
  EXPECT_TRUE(saidOnce("MQTT: 15 of the oldest readings were dropped while the queue was full"))
      << testing::PrintToString(said);
}

TEST_F(PublisherOnBroker, WhatAFullQueueKeptGoesFirstAtTheNextStartAndItsDropsAreCounted) {
  broker.Stop();
  {
    MqttPublisher& p = Start(100ms, 5);
    for (int i = 0; i < 20; ++i) line();
    p.Finish();
    const PublisherStats stats = p.stats();
    EXPECT_EQ(stats.dropped, 15u);
    EXPECT_EQ(stats.queued, 5u);
    EXPECT_FALSE(stats.journal.empty()) << "kept for the next start";
  }
  const std::size_t earlier = came.size();
  ASSERT_TRUE(broker.Start()) << broker.log();
  MqttPublisher& p = Start(100ms, 5);
  line();
  ASSERT_TRUE(WaitForReadings(6, 10s));
  p.Finish();
  EXPECT_EQ(p.stats().published, 6u);
  std::vector<std::string> got;
  for (const auto& m : subscriber->messages())
    if (m.topic == kReadingTopic) got.push_back(TimeOf(m.payload));
  std::vector<std::string> want;
  for (std::size_t i = 15; i < earlier; ++i) want.push_back(came[i].first);
  want.push_back(came.back().first);
  EXPECT_EQ(got, want) << "the newest five of the first run, then the new one";
  const std::vector<std::string> said = told();
  EXPECT_NE(std::find(said.begin(), said.end(), "MQTT: 5 readings an earlier run did not publish go first"),
            said.end())
      << testing::PrintToString(said);
}

// A port whose SYNs are dropped, as a host that is down: a listener with
// a full accept queue (Linux drops a SYN when it is full).
class DroppedSyns {
 public:
  DroppedSyns() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listener, 0);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
    // The queue of one takes the first; the second waits on its SYN, as
    // every later one will.
    for (int i = 0; i < 2; ++i) {
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
      m_fillers.push_back(s);
    }
  }
  ~DroppedSyns() { Close(); }
  void Close() {
    for (const int s : m_fillers) ::close(s);
    m_fillers.clear();
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
  }
  int port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::vector<int> m_fillers;
};

TEST_F(PublisherOnBroker, AHostThatDropsTheSynsIsAskedAfreshAndTheBrokersReturnIsFoundAtOnce) {
  DroppedSyns away;
  PublisherSettings settings;
  std::string error;
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(away.port()) + "/" + kPrefix;
  settings.broker = *ParseBrokerUrl(url, &error);
  settings.feed = PublishFeed::RecordLines;
  settings.keepAliveS = 60;
  publisher = std::make_unique<MqttPublisher>(settings, [this](const std::string& text) {
    std::lock_guard lock(notesMutex);
    notes.push_back(text);
  });
  ASSERT_TRUE(publisher->Start(&error)) << error;
  // The system's own SYN retries come 1, 3, 7 and 15 s after a connect:
  // after 8 s, the next would be 7 s off.
  std::this_thread::sleep_for(8s);
  EXPECT_FALSE(publisher->stats().connected);
  away.Close();
  Broker back({.user = {}, .password = {}, .listener = {}, .port = away.port()});
  ASSERT_TRUE(back.Start()) << back.log();
  const auto returned = SteadyClock::now();
  while (!publisher->stats().connected && SteadyClock::now() < returned + 10s) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(publisher->stats().connected);
  // An attempt begins every second at most and gives up its SYN after one.
  EXPECT_LT(SteadyClock::now() - returned, 3s) << "found at the next attempt, not at the system's next SYN";
  const std::vector<std::string> said = told();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "MQTT: cannot reach the broker at " + url + " (no TCP connection within 1000 ms); retrying"),
            said.end())
      << testing::PrintToString(said);
  publisher->Finish();
}

TEST_F(PublisherOnBroker, TheStatusNamesTheLinkAndChangesOnlyWhenItDoes) {
  MqttPublisher& p = Start(100ms);
  auto statuses = [&] { return subscriber->payloads(kStatusTopic); };
  p.OnLinkUp({"/dev/ttyUSB0", 19200, 1, 0, 7});
  ASSERT_TRUE(WaitForState("online", 5s));
  const nlohmann::json online = nlohmann::json::parse(statuses().back());
  EXPECT_EQ(online.at("port"), "/dev/ttyUSB0");
  EXPECT_EQ(online.at("baud"), 19200);
  EXPECT_EQ(online.at("parity"), "odd1");
  EXPECT_EQ(online.at("address"), 7);

  // The port pulled and back with the same settings: no-answer, and only
  // the next reading says online again.
  p.OnPortLost();
  ASSERT_TRUE(WaitForState("no-answer", 5s));
  p.OnLinkUp({"/dev/ttyUSB0", 19200, 1, 0, 7});
  EXPECT_FALSE(subscriber->WaitFor([&] { return subscriber->countLocked(kStatusTopic) > 2; }, 500ms))
      << statuses().back();
  p.OnStale(false, WallClock::now());
  ASSERT_TRUE(WaitForState("online", 5s));

  // Reopened at another rate: said at once.
  p.OnLinkUp({"/dev/ttyUSB0", 38400, 2, 0, 7});
  ASSERT_TRUE(subscriber->WaitFor([&] { return subscriber->countLocked(kStatusTopic) == 4; }, 5s));
  const nlohmann::json reopened = nlohmann::json::parse(statuses().back());
  EXPECT_EQ(reopened.at("state"), "online");
  EXPECT_EQ(reopened.at("baud"), 38400);
  EXPECT_EQ(reopened.at("parity"), "even1");
}

TEST_F(PublisherOnBroker, ARetainedMessageOfItsOwnGoesAtOnceAndStaysForALateSubscriber) {
  MqttPublisher& p = Start(30s);
  line();  // a gathering begins, and holds the next line back
  ASSERT_TRUE(WaitForReadings(1, 5s));
  line();
  p.PublishRetained("stats", "first");
  p.PublishRetained("stats", "second");
  ASSERT_TRUE(subscriber->WaitFor(
      [&] { return subscriber->lastLocked(kPrefix + "/stats") == "second"; }, 5s));
  EXPECT_EQ(subscriber->payloads(kReadingTopic).size(), 1u) << "the gathering still holds the line";
  BrokerSubscriber late(broker.port(), kPrefix, "movra-test-late-" + std::to_string(::getpid()));
  ASSERT_TRUE(late.Start());
  EXPECT_TRUE(late.WaitFor([&] { return late.lastLocked(kPrefix + "/stats") == "second"; }, 5s)) << "retained";
}

}  // namespace
}  // namespace movra::publish
