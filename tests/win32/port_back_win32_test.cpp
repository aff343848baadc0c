// SPDX-License-Identifier: GPL-3.0-or-later
// A pulled adapter whose COM port Windows does not list, plugged back: the
// simulated sensor takes its pty away after a few answers and brings it
// back 1.5 s later under the same name (with_com_port --sim-args "--link
// ... --pull-after 5 --pulled-for 1500"), without --register, so the name
// is never under SERIALCOMM, as with many virtual ports and wine's COM
// links.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "line_settings.h"
#include "monitor_engine.h"
#include "port_presence.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

// The port's events and the readings, in the order they came.
class EventSink final : public IReadingSink {
 public:
  void OnReading(const ReadingEvent&, const History&) override { Add("reading"); }
  void OnPortLost() override { Add("lost"); }
  void OnPortBack() override { Add("back"); }
  // Waits until the events hold want in this order (others between).
  bool WaitFor(const std::vector<std::string>& want, std::chrono::milliseconds within) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, [&] {
      std::size_t at = 0;
      for (const std::string& e : m_events)
        if (at < want.size() && e == want[at]) ++at;
      return at == want.size();
    });
  }

 private:
  void Add(const char* event) {
    {
      std::lock_guard lock(m_mutex);
      if (m_events.empty() || m_events.back() != event) m_events.emplace_back(event);
    }
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;  // repeats of one event as one
};

TEST(PulledPort, AnUnlistedPortThatOpenedBeforeIsReopenedWhenItOpensAgain) {
  const char* port = std::getenv("MOVRA_COM");
  ASSERT_NE(port, nullptr) << "run through with_com_port";
  ASSERT_FALSE(PortPresent(port)) << "a port Windows does not list";
  EventSink sink;
  EngineOptions options;
  MonitorEngine engine(&sink, options);
  const CommandResult connect = engine.Connect(port, BaudSettingAt(kDefaultBaudRow),
                                               ParitySettingAt(kDefaultPresetRow), 1, {});
  ASSERT_EQ(connect.messages, std::vector<std::string>{kMsgConnectSuccess});
  // Pulled after five answers, back 1.5 s later: looked for every 200 ms,
  // reopened with a settle pause of 2 s.
  EXPECT_TRUE(sink.WaitFor({"reading", "lost", "back", "reading"}, 20s)) << "never reopened";
  EXPECT_FALSE(engine.portLost());
  EXPECT_EQ(engine.baud(), 38400) << "the same settings";
  engine.Stop();
}

}  // namespace
}  // namespace movra
