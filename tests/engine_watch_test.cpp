// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine watches for every front end: a reading gone stale, and a
// pulled port that is released and reopened when it is back.
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine_fixture.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

class Watch : public test::EngineFixture {};

TEST_F(Watch, AReadingGoesStaleAfter600MsWithoutOneAndTheNextEndsIt) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.waitFor(2));
  sensor->setFaults({.silent = true});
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
  sensor->setFaults({});
  ASSERT_TRUE(sink.waitFor(shown + 1));
  ASSERT_TRUE(sink.until([&] { return sink.m_stale.size() == 2; }));
  EXPECT_FALSE(sink.stale().back().stale);
  EXPECT_FALSE(e.stale());
}

TEST_F(Watch, AConnectThatNeverGetsAnAnswerIsMarked) {
  // The sensor listens at 19200; the connect at 38400 succeeds, no answer comes.
  sim::SimSettings settings;
  settings.baudCode = 1;
  sensor = std::make_unique<sim::SimulatedSensor>(settings);
  ASSERT_TRUE(sensor->start());
  MonitorEngine& e = make();
  const auto connectedAt = WallClock::now();
  ASSERT_EQ(e.Connect(sensor->portPath(), 2, 0, "1").messages, std::vector<std::string>{kMsgConnectSuccess});
  ASSERT_TRUE(sink.until([&] { return !sink.m_stale.empty(); }, 2000ms));
  EXPECT_TRUE(sink.stale().front().stale);
  // Since the connect, not since the mark (600 ms later) nor any older time.
  EXPECT_LE(sink.stale().front().since - connectedAt, 500ms) << "no reading came: stale since the connect";
  EXPECT_GE(sink.stale().front().since, connectedAt);
  EXPECT_EQ(sink.count(), 0u);

  // A new connect starts a new wait: the mark goes until it has passed.
  const auto reconnectedAt = WallClock::now();
  ASSERT_EQ(e.Connect(sensor->portPath(), 2, 0, "1").messages, std::vector<std::string>{kMsgConnectSuccess});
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
  char base[] = "/tmp/mvXXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const struct Remove {
    const char* path;
    ~Remove() { std::filesystem::remove_all(path); }
  } remove{base};
  const std::string link = std::string(base) + "/p";
  sim::SimSettings settings;
  settings.fixedCount = 12345;
  settings.linkPath = link;
  sensor = std::make_unique<sim::SimulatedSensor>(settings);
  ASSERT_TRUE(sensor->start());
  MonitorEngine& e = make();
  ASSERT_EQ(e.Connect(link, 2, 0, "1").messages, std::vector<std::string>{kMsgConnectSuccess});
  e.SetIntervalText("51");
  const RecordToggle record = e.ToggleRecording();
  ASSERT_TRUE(record.recording);
  ASSERT_TRUE(sink.waitFor(2));
  ASSERT_TRUE(sink.until([&] { return Shape(sink.m_lines).ends_with('r'); })) << "a line with a reading";

  const std::string pulled = sensor->slavePath();
  sensor->pull();
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 1; }, 2000ms));
  EXPECT_EQ(sink.portEvents(), std::vector<std::string>{"lost"});
  EXPECT_TRUE(e.portLost());
  EXPECT_EQ(OpenDescriptorsOf(pulled), 0) << "the pulled device is still held open";
  EXPECT_TRUE(e.connected()) << "nothing for the operator to do";
  std::this_thread::sleep_for(300ms);

  const std::size_t shown = sink.count();
  ASSERT_TRUE(sensor->plug());
  ASSERT_TRUE(sink.until([&] { return sink.m_portEvents.size() == 2; }, 3000ms));
  EXPECT_EQ(sink.portEvents().back(), "back");
  EXPECT_FALSE(e.portLost());
  EXPECT_TRUE(sink.waitFor(shown + 2));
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

}  // namespace
}  // namespace movra
