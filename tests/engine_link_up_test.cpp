// SPDX-License-Identifier: GPL-3.0-or-later
// The engine tells its sink when the link is up and with which settings:
// after a connect, after a change of baud rate or parity that reopened the
// port, and when a pulled port is back; never for a port that did not open.
#include <unistd.h>

#include <filesystem>

#include "temp_folder.h"
#include "engine_fixture.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

// The link-ups and port events in the order they came, a link-up as
// "up PORT BAUD PARITY STOPBITS ADDRESS", and how many readings had been
// shown at each link-up.
class LinkSink final : public IReadingSink {
 public:
  void OnReading(const ReadingEvent& reading, const History&) override {
    std::lock_guard lock(m_mutex);
    ++m_readings;
    m_texts.push_back(reading.text);
    m_changed.notify_all();
  }
  void OnLinkUp(const LinkSettings& l) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back("up " + l.port + " " + std::to_string(l.baudRate) + " " + std::to_string(l.parity) + " " +
                       std::to_string(l.stopBits) + " " + std::to_string(l.address));
    m_readingsAtUp.push_back(m_readings);
    m_changed.notify_all();
  }
  void OnPortLost() override { Add("lost"); }
  void OnPortBack() override { Add("back"); }

  std::vector<std::string> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<int> readingsAtUp() {
    std::lock_guard lock(m_mutex);
    return m_readingsAtUp;
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }
  int readings() {
    std::lock_guard lock(m_mutex);
    return m_readings;
  }
  bool WaitForEvents(std::size_t n, std::chrono::milliseconds within = 3000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, [&] { return m_events.size() >= n; });
  }
  bool WaitForReadings(int n, std::chrono::milliseconds within = 3000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, [&] { return m_readings >= n; });
  }

 private:
  void Add(const char* what) {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(what);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::vector<int> m_readingsAtUp;
  std::vector<std::string> m_texts;  // each shown reading's
  int m_readings = 0;
};

class LinkUp : public test::EngineFixture {
 protected:
  MonitorEngine& engineFor(LinkSink& sink) {
    engine = std::make_unique<MonitorEngine>(&sink, options);
    return *engine;
  }
};

TEST_F(LinkUp, AConnectAndEachReopenTellTheirSettingsBeforeTheirReadings) {
  LinkSink sink;
  MonitorEngine& e = engineFor(sink);
  const std::string port = sensor->portPath();
  ASSERT_EQ(e.Connect(port, {38400, 0x02}, {0, 2, 0x00}, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_TRUE(sink.WaitForReadings(2));
  ASSERT_TRUE(e.ChangeBaud({19200, 0x01}).applied);
  ASSERT_TRUE(e.ChangeParity({1, 0, 0x01}).applied);
  ASSERT_TRUE(e.ChangeAddress(7).applied);  // the same link: nothing to tell
  e.Stop();
  EXPECT_EQ(sink.events(), (std::vector<std::string>{"up " + port + " 38400 0 2 1", "up " + port + " 19200 0 2 1",
                                                     "up " + port + " 19200 1 0 1"}));
  EXPECT_EQ(sink.readingsAtUp().front(), 0) << "told before polling starts";
}

TEST_F(LinkUp, APortThatDidNotOpenTellsNothingUntilItIsBack) {
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string& base = folder.path();
  const std::string link = base + "/p";
  ASSERT_TRUE(sensorBehindLink(link));
  LinkSink sink;
  MonitorEngine& e = engineFor(sink);

  testing::internal::CaptureStdout();
  const CommandResult none = e.Connect(base + "/none", {38400, 0x02}, {0, 2, 0x00}, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(none.messages, std::vector<std::string>{kMsgPortFailed});
  EXPECT_TRUE(sink.events().empty());

  ASSERT_EQ(e.Connect(link, {9600, 0x00}, {2, 0, 0x02}, 3).messages, std::vector<std::string>{kMsgConnectSuccess});
  sensor->Pull();
  ASSERT_TRUE(sink.WaitForEvents(2));
  ASSERT_TRUE(sensor->Plug());
  ASSERT_TRUE(sink.WaitForEvents(4));
  e.Stop();
  const std::string up = "up " + link + " 9600 2 0 3";
  EXPECT_EQ(sink.events(), (std::vector<std::string>{up, "lost", "back", up})) << "back with the settings it had";
}

TEST_F(LinkUp, ALongPortNameIsKeptWholeAndOneWithANulIsRefused) {
  // As long as a /dev/serial/by-id/... name and more.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string byId = folder.path() + "/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";
  ASSERT_GE(byId.size(), 62u);
  ASSERT_TRUE(sensorBehindLink(byId));
  LinkSink sink;
  MonitorEngine& e = engineFor(sink);
  ASSERT_EQ(e.Connect(byId, {38400, 0x02}, {0, 2, 0x00}, 1).messages, std::vector<std::string>{kMsgConnectSuccess});

  // The system would open "ttyUSB0", a port of another name.
  testing::internal::CaptureStdout();
  const CommandResult nul = e.Connect(std::string("ttyUSB0\0x", 9), {19200, 0x01}, {0, 2, 0x00}, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nul.messages, std::vector<std::string>{kMsgPortFailed});

  // A reopen goes to the name of before, with the settings of before.
  ASSERT_TRUE(e.ChangeParity({1, 0, 0x01}).applied);
  const int shown = sink.readings();
  EXPECT_TRUE(sink.WaitForReadings(shown + 2)) << "readings on the port of before";
  e.Stop();
  EXPECT_EQ(sink.events(), (std::vector<std::string>{"up " + byId + " 38400 0 2 1", "up " + byId + " 38400 1 0 1"}));
}

TEST_F(LinkUp, TwoEnginesInOneProcessEachCommandAndReopenTheirOwnPort) {
  // Two sensors, each behind a stable name of its own, told apart by their
  // readings: a's count gives 12.345000, b's 54.321000.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string portA = folder.path() + "/a", portB = folder.path() + "/b";
  ASSERT_TRUE(sensorBehindLink(portA));
  sim::SimSettings settingsB;
  settingsB.fixedCount = 54321;
  settingsB.linkPath = portB;
  sim::SimulatedSensor sensorB(settingsB);
  ASSERT_TRUE(sensorB.Start());

  LinkSink sinkA, sinkB;
  MonitorEngine a(&sinkA, options), b(&sinkB, options);
  ASSERT_EQ(a.Connect(portA, {38400, 0x02}, {0, 2, 0x00}, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_EQ(b.Connect(portB, {38400, 0x02}, {0, 2, 0x00}, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_TRUE(sinkA.WaitForReadings(2));

  // The engine connected first commands its own sensor and reopens its
  // own port, after a change and after a pull.
  ASSERT_TRUE(a.ChangeBaud({19200, 0x01}).applied);
  EXPECT_EQ(sensor->baudCode(), 0x01);
  EXPECT_EQ(sensorB.baudCode(), 0x02);
  int shownA = sinkA.readings();
  EXPECT_TRUE(sinkA.WaitForReadings(shownA + 2)) << "readings after the change";
  sensor->Pull();
  ASSERT_TRUE(sinkA.WaitForEvents(3));
  ASSERT_TRUE(sensor->Plug());
  ASSERT_TRUE(sinkA.WaitForEvents(5));
  shownA = sinkA.readings();
  EXPECT_TRUE(sinkA.WaitForReadings(shownA + 2)) << "readings after the plug";
  const int shownB = sinkB.readings();
  EXPECT_TRUE(sinkB.WaitForReadings(shownB + 2)) << "the other engine polls on";
  a.Stop();
  b.Stop();

  EXPECT_EQ(sinkA.events(), (std::vector<std::string>{"up " + portA + " 38400 0 2 1", "up " + portA + " 19200 0 2 1",
                                                      "lost", "back", "up " + portA + " 19200 0 2 1"}));
  EXPECT_EQ(sinkB.events(), std::vector<std::string>{"up " + portB + " 38400 0 2 1"});
  for (const std::string& text : sinkA.texts()) EXPECT_EQ(text, "12.345000");
  for (const std::string& text : sinkB.texts()) EXPECT_EQ(text, "54.321000");
}

}  // namespace
}  // namespace movra
