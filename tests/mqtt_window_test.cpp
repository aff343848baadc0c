// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publisher against a broker of the test's own: the engine's
// sink for the window's whole life, with the publisher behind it turned on,
// off and to another prefix while events keep coming. A publisher started
// while the link is up says so in its status; one switched off publishes
// nothing more and says "offline" as it ends; the gauge's statistics go
// with the readings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "broker.h"
#include "broker_subscriber.h"
#include "gauge.h"
#include "temp_folder.h"
#include "window_publisher.h"

namespace movra::publish {
namespace {

using namespace std::chrono_literals;
using test::Broker;
using test::BrokerSubscriber;

const std::string kPrefix = "plant/line4/window";
const std::string kOther = "plant/line4/other";

std::string ClientId(const char* what) {
  return std::string("movra-test-") + std::to_string(::getpid()) + "-" + what + "-" +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

class WindowPublisherOnBroker : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(broker.Start()) << broker.log();
    subscriber = std::make_unique<BrokerSubscriber>(broker.port(), "plant", ClientId("sub"));
    ASSERT_TRUE(subscriber->Start());
  }
  PublisherSettings settings(const std::string& prefix) {
    PublisherSettings s;
    std::string error;
    s.broker = *ParseBrokerUrl(broker.url(prefix), &error);
    s.journalFolder = folder.path();
    s.gather = 20ms;
    return s;
  }
  void Feed(WindowPublisher& sink, double value) {
    ReadingEvent reading;
    reading.value = value;
    reading.time = WallClock::now();
    gauge.AddReading(value);
    sink.OnReading(reading, History{});
  }
  // Both under the subscriber's lock, inside waitFor.
  std::size_t count(const std::string& topic) { return subscriber->countLocked(topic); }
  bool lastHas(const std::string& topic, const std::string& text) {
    return subscriber->lastLocked(topic).find(text) != std::string::npos;
  }

  test::TempFolder folder;
  Broker broker;
  std::unique_ptr<BrokerSubscriber> subscriber;
  gauge::Gauge gauge;
  LinkSettings link{"/dev/ttyUSB0", 9600, 0, 0, 1};
};

TEST_F(WindowPublisherOnBroker, StartedWhileTheLinkIsUpSaysOnlineAndPublishesTheReadings) {
  WindowPublisher sink(&gauge, 2);
  sink.OnLinkUp(link);  // before publishing was on
  Feed(sink, 0.5);      // not published: publishing is off
  std::string error;
  ASSERT_TRUE(sink.Start(settings(kPrefix), &error)) << error;
  EXPECT_TRUE(subscriber->WaitFor([&] { return lastHas(kPrefix + "/status", "online"); }, 5s));
  for (double v : {1.25, 2.5, 3.75}) Feed(sink, v);
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kPrefix + "/reading") >= 3; }, 5s));
  const auto readings = subscriber->payloads(kPrefix + "/reading");
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_NE(readings[0].find("1.25"), std::string::npos) << readings[0];
  EXPECT_NE(readings[2].find("3.75"), std::string::npos) << readings[2];
  // Four readings in the gauge: the statistics at two and at four.
  EXPECT_TRUE(subscriber->WaitFor([&] { return lastHas(kPrefix + "/stats", "\"count\":4"); }, 5s));
  EXPECT_TRUE(sink.state().on);
  EXPECT_EQ(sink.state().host, "127.0.0.1");
}

TEST_F(WindowPublisherOnBroker, SwitchedOffItSaysOfflineAndPublishesNothingMore) {
  WindowPublisher sink(&gauge, 0);
  sink.OnLinkUp(link);
  std::string error;
  ASSERT_TRUE(sink.Start(settings(kPrefix), &error)) << error;
  Feed(sink, 1.0);
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kPrefix + "/reading") == 1; }, 5s));
  sink.Stop();
  EXPECT_FALSE(sink.state().on);
  EXPECT_TRUE(subscriber->WaitFor([&] { return lastHas(kPrefix + "/status", "offline"); }, 5s));
  Feed(sink, 2.0);
  // To another prefix: what comes now goes there, and only there.
  ASSERT_TRUE(sink.Start(settings(kOther), &error)) << error;
  Feed(sink, 3.0);
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kOther + "/reading") == 1; }, 5s));
  EXPECT_NE(subscriber->payloads(kOther + "/reading")[0].find("3.0"), std::string::npos);
  EXPECT_EQ(subscriber->payloads(kPrefix + "/reading").size(), 1u);
}

// While the window records, PREFIX/reading carries the record's lines (a
// time-out marker as a null value) and not the readings, so that none goes
// twice; the readings again once the record ends.
TEST_F(WindowPublisherOnBroker, WhileRecordingItPublishesTheRecordLinesInPlaceOfTheReadings) {
  WindowPublisher sink(&gauge, 0);
  std::atomic<bool> recording{false};
  sink.SetRecording([&recording] { return recording.load(); });
  sink.OnLinkUp(link);
  std::string error;
  ASSERT_TRUE(sink.Start(settings(kPrefix), &error)) << error;
  Feed(sink, 1.5);
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kPrefix + "/reading") == 1; }, 5s));
  recording = true;
  Feed(sink, 2.25);
  sink.OnRecordLine({WallClock::now(), 2.75, true});
  sink.OnRecordLine({WallClock::now(), 0, false});
  recording = false;
  Feed(sink, 4.5);
  sink.OnRecordLine({WallClock::now(), 5.5, true});  // the record's last line, written as it ended
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kPrefix + "/reading") >= 5; }, 5s));
  std::this_thread::sleep_for(200ms);  // room for a reading that should not come
  const auto payloads = subscriber->payloads(kPrefix + "/reading");
  ASSERT_EQ(payloads.size(), 5u);
  EXPECT_NE(payloads[0].find("\"value\":1.5"), std::string::npos) << payloads[0];
  EXPECT_NE(payloads[1].find("\"value\":2.75"), std::string::npos) << payloads[1];
  EXPECT_NE(payloads[2].find("\"value\":null"), std::string::npos) << payloads[2];
  for (const std::string& p : payloads) EXPECT_EQ(p.find("2.25"), std::string::npos) << p;
}

TEST_F(WindowPublisherOnBroker, EachReadingIsJudgedByTheToleranceInForceThen) {
  WindowPublisher sink(&gauge, 0);
  std::string error;
  ASSERT_TRUE(sink.Start(settings(kPrefix), &error)) << error;
  Feed(sink, 5.0);  // no limit yet: no judgement
  gauge.SetTolerance(*gauge::Tolerance::FromLimits(gauge::ParseDecimal("1"), gauge::ParseDecimal("2")));
  Feed(sink, 5.0);
  Feed(sink, 1.5);
  ASSERT_TRUE(subscriber->WaitFor([&] { return count(kPrefix + "/reading") == 3; }, 5s));
  const auto readings = subscriber->payloads(kPrefix + "/reading");
  EXPECT_EQ(readings[0].find("judgement"), std::string::npos) << readings[0];
  EXPECT_NE(readings[1].find("\"judgement\":\"above\""), std::string::npos) << readings[1];
  EXPECT_NE(readings[2].find("\"judgement\":\"within\""), std::string::npos) << readings[2];
}

}  // namespace
}  // namespace movra::publish
