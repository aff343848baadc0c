// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine watches for every front end: a reading gone stale, and a
// pulled port that is released and reopened when it is back.
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "temp_folder.h"
#include "engine_fixture.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

constexpr BaudSetting k38400{38400, 0x02};
constexpr ParitySetting kNone2{0, 2, 0x00};

class Watch : public test::EngineFixture {};

TEST_F(Watch, AReadingGoesStaleAfter600MsWithoutOneAndTheNextEndsIt) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(2));
  sensor->SetFaults({.silent = true});
  const auto pollsBefore = e.stats().polls;
  const auto silentFrom = Clock::now();
  ASSERT_TRUE(sink.until([&] { return !sink.m_stale.empty(); }, 2000ms));
  const auto marked = sink.stale().front();
  EXPECT_TRUE(marked.stale);
  EXPECT_TRUE(e.stale());
  // Three polls at their 200 ms limit; the last reading came just before.
  EXPECT_GE(marked.at - silentFrom, 550ms);
  EXPECT_GE(e.stats().polls - pollsBefore, 3u);
  EXPECT_LE(WallClock::now() - marked.since, 1500ms);
  EXPECT_GE(WallClock::now() - marked.since, 550ms);
  EXPECT_EQ(e.stats().staleSpells, 1u);

  const std::size_t shown = sink.count();
  sensor->SetFaults({});
  ASSERT_TRUE(sink.WaitFor(shown + 1));
  ASSERT_TRUE(sink.until([&] { return sink.m_stale.size() == 2; }));
  EXPECT_FALSE(sink.stale().back().stale);
  EXPECT_FALSE(e.stale());
}

TEST_F(Watch, AConnectThatNeverGetsAnAnswerIsMarked) {
  // The sensor listens at 19200; the connect at 38400 succeeds, no answer comes.
  sim::SimSettings settings;
  settings.baudCode = 1;
  sensor = std::make_unique<sim::SimulatedSensor>(settings);
  ASSERT_TRUE(sensor->Start());
  MonitorEngine& e = Make();
  const auto connectedAt = WallClock::now();
  ASSERT_EQ(e.Connect(sensor->portPath(), k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_TRUE(sink.until([&] { return !sink.m_stale.empty(); }, 2000ms));
  EXPECT_TRUE(sink.stale().front().stale);
  // Since the connect, not since the mark (600 ms later) nor any older time.
  EXPECT_LE(sink.stale().front().since - connectedAt, 500ms) << "no reading came: stale since the connect";
  EXPECT_GE(sink.stale().front().since, connectedAt);
  EXPECT_EQ(sink.count(), 0u);

  // A new connect starts a new wait: the mark goes until it has passed.
  const auto reconnectedAt = WallClock::now();
  ASSERT_EQ(e.Connect(sensor->portPath(), k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_GE(sink.stale().size(), 2u);
  EXPECT_FALSE(sink.stale()[1].stale);
  ASSERT_TRUE(sink.until([&] { return sink.m_stale.size() == 3; }, 2000ms));
  EXPECT_TRUE(sink.stale()[2].stale);
  EXPECT_GE(sink.stale()[2].since, reconnectedAt);
}

// Which descriptors of this process lead to path.
int OpenDescriptorsOf(const std::string& path) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) == path) ++n;
  }
  return n;
}

// A record's lines in runs: 'r' for lines with a reading, '-' for the marker.
std::string Shape(const std::vector<RecordLineEvent>& lines) {
  std::string shape;
  for (const RecordLineEvent& l : lines)
    if (shape.empty() || shape.back() != (l.hasReading ? 'r' : '-')) shape += l.hasReading ? 'r' : '-';
  return shape;
}

TEST_F(Watch, APulledPortIsReleasedAtOnceAndReopenedWhenItIsBack) {
  // A short, stable name for the port, as a udev link gives a USB adapter.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string& base = folder.path();
  const std::string link = base + "/p";
  ASSERT_TRUE(sensorBehindLink(link));
  MonitorEngine& e = Make();
  ASSERT_EQ(e.Connect(link, k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  e.SetIntervalText("51");
  const RecordToggle record = e.ToggleRecording();
  ASSERT_TRUE(record.recording);
  ASSERT_TRUE(sink.WaitFor(2));
  ASSERT_TRUE(sink.until([&] { return Shape(sink.m_lines).ends_with('r'); })) << "a line with a reading";

  const std::string pulled = sensor->slavePath();
  sensor->Pull();
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 1; }, 2000ms));
  EXPECT_EQ(sink.portEvents(), std::vector<std::string>{"lost"});
  EXPECT_TRUE(e.portLost());
  EXPECT_EQ(OpenDescriptorsOf(pulled), 0) << "the pulled device is still held open";
  EXPECT_TRUE(e.connected()) << "nothing for the operator to do";
  std::this_thread::sleep_for(300ms);

  const std::size_t shown = sink.count();
  ASSERT_TRUE(sensor->Plug());
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 2; }, 3000ms));
  EXPECT_EQ(sink.portEvents().back(), "back");
  EXPECT_FALSE(e.portLost());
  EXPECT_TRUE(sink.WaitFor(shown + 2));
  EXPECT_EQ(e.stats().portLosses, 1u);

  // The record went on in the same file: readings, the marker while the
  // port was away, readings again (waited for: the worker writes in its
  // own time).
  const auto wentOn = [](const std::string& shape) { return shape == "r-r" || shape == "-r-r"; };
  EXPECT_TRUE(sink.until([&] { return wentOn(Shape(sink.m_lines)); })) << Shape(sink.lines());
  e.Stop();
  const std::string shape = Shape(sink.lines());
  EXPECT_TRUE(wentOn(shape)) << shape;
  EXPECT_TRUE(sink.failures().empty());
}


TEST_F(Watch, AConnectThatFindsNoPortWaitsForItAsForAPulledOne) {
  // Pull the adapter, press connect ("port failed"), plug it back: the
  // port is reopened with that connect's settings, as after a pull.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string& base = folder.path();
  const std::string link = base + "/p";
  ASSERT_TRUE(sensorBehindLink(link, 9));
  MonitorEngine& e = Make();
  ASSERT_EQ(e.Connect(link, k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  sensor->Pull();
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 1; }, 2000ms));

  testing::internal::CaptureStdout();
  const CommandResult r = e.Connect(link, k38400, kNone2, 9);  // the sensor's own address
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.messages, std::vector<std::string>{kMsgPortFailed});
  EXPECT_TRUE(e.portLost()) << "waiting for the port";
  EXPECT_TRUE(e.polling());
  const std::size_t shown = sink.count();
  ASSERT_TRUE(sensor->Plug());
  ASSERT_TRUE(sink.until([&] { return !sink.m_portEvents.empty() && sink.m_portEvents.back() == "back"; }, 3000ms));
  EXPECT_TRUE(sink.WaitFor(shown + 2)) << "readings at that connect's address";
  EXPECT_EQ(e.address(), 9);
  EXPECT_TRUE(e.linkReady());
}

TEST_F(Watch, AFirstConnectBeforeTheAdapterIsPluggedInWaitsForIt) {
  // The bench's order: the program, 连接 (nothing plugged in yet: "port
  // failed"), then the adapter. The port opens with that connect's
  // settings, and the wait for a first reading starts then.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string link = folder.path() + "/p";
  ASSERT_TRUE(sensorBehindLink(link, 9));
  sensor->Pull();
  MonitorEngine& e = Make();
  testing::internal::CaptureStdout();
  const CommandResult r = e.Connect(link, k38400, kNone2, 9);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.messages, std::vector<std::string>{kMsgPortFailed});
  EXPECT_TRUE(e.portLost()) << "waiting for the port";
  EXPECT_TRUE(e.polling());
  EXPECT_FALSE(e.connected()) << "nothing to command before the port is there";
  std::this_thread::sleep_for(800ms);
  EXPECT_TRUE(sink.stale().empty()) << "no reading was current: nothing to mark";

  const auto pluggedAt = WallClock::now();
  ASSERT_TRUE(sensor->Plug());
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents == std::vector<std::string>{"back"}; }, 3000ms));
  EXPECT_TRUE(sink.WaitFor(2)) << "readings at that connect's address";
  EXPECT_EQ(sink.texts().front(), "12.345000");
  EXPECT_TRUE(e.connected());
  EXPECT_TRUE(e.linkReady());
  EXPECT_EQ(e.address(), 9);
  EXPECT_TRUE(sink.stale().empty());

  // Silent from now: marked since the last reading, not since some
  // moment before the port was there.
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(sink.until([&] { return !sink.m_stale.empty(); }, 2000ms));
  EXPECT_TRUE(sink.stale().front().stale);
  EXPECT_GE(sink.stale().front().since, pluggedAt);
}

TEST_F(Watch, AReadingGoesStaleOnTimeWhileACommandHoldsTheLink) {
  // The record writes the marker once the last reading is 600 ms old; a
  // zero that holds the link longer marks the display too.
  options.commandPause = 900ms;
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(2));
  ASSERT_TRUE(sink.stale().empty());
  std::thread zero([&] { e.Zero(); });
  const bool marked = sink.until([&] { return !sink.m_stale.empty(); }, 850ms);
  const bool stillHeld = !e.polling();
  const bool staleWhileHeld = e.stale();
  zero.join();
  ASSERT_TRUE(marked) << "no stale mark while the command held the link";
  EXPECT_TRUE(stillHeld);
  EXPECT_TRUE(sink.stale().front().stale);
  EXPECT_TRUE(staleWhileHeld);
  EXPECT_TRUE(sink.until([&] { return sink.m_stale.size() == 2; })) << "the next reading ends it";
  EXPECT_FALSE(sink.stale().back().stale);
}

TEST_F(Watch, AStopDuringAReopensSettlePauseTakesAtMost400Ms) {
  // The window closed while a pulled port is being reopened: the settle
  // pause (2 s) ends with the stop.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string& base = folder.path();
  const std::string link = base + "/p";
  ASSERT_TRUE(sensorBehindLink(link));
  options.settlePause = 2000ms;  // the product's
  MonitorEngine& slow = Make();
  ASSERT_EQ(slow.Connect(link, k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  sensor->Pull();
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 1; }, 2000ms));
  ASSERT_TRUE(sensor->Plug());
  // The worker finds the port within its 200 ms look and opens it.
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(slow.portLost()) << "still in the settle pause";
  const auto start = Clock::now();
  slow.Stop();
  EXPECT_LE(Clock::now() - start, 400ms);
}

}  // namespace
}  // namespace movra
