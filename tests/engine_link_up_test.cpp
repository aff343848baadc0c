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
  void OnReading(const ReadingEvent&, const History&) override {
    std::lock_guard lock(m_mutex);
    ++m_readings;
    m_changed.notify_all();
  }
  void OnLinkUp(const LinkSettings& l) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back("up " + l.port + " " + std::to_string(l.baudRate) + " " + std::to_string(l.parity) + " " +
                       std::to_string(l.stopBits) + " " + std::to_string(l.address));
    m_readingsAtUp.push_back(m_readings);
    m_changed.notify_all();
  }
  void OnPortLost() override { add("lost"); }
  void OnPortBack() override { add("back"); }

  std::vector<std::string> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<int> readingsAtUp() {
    std::lock_guard lock(m_mutex);
    return m_readingsAtUp;
  }
  bool waitForEvents(std::size_t n, std::chrono::milliseconds within = 3000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, [&] { return m_events.size() >= n; });
  }
  bool waitForReadings(int n, std::chrono::milliseconds within = 3000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, [&] { return m_readings >= n; });
  }

 private:
  void add(const char* what) {
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(what);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::vector<int> m_readingsAtUp;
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
  ASSERT_TRUE(sink.waitForReadings(2));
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
  sensor->pull();
  ASSERT_TRUE(sink.waitForEvents(2));
  ASSERT_TRUE(sensor->plug());
  ASSERT_TRUE(sink.waitForEvents(4));
  e.Stop();
  const std::string up = "up " + link + " 9600 2 0 3";
  EXPECT_EQ(sink.events(), (std::vector<std::string>{up, "lost", "back", up})) << "back with the settings it had";
}

}  // namespace
}  // namespace movra
