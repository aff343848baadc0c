// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "monitor_engine.h"
#include "simulated_sensor.h"

namespace movra::test {

// Collects everything the engine reports.
class RecordingSink final : public IReadingSink {
  std::mutex m_mutex;
  std::condition_variable m_changed;
  History m_last{};
  template <class F>
  void Change(F f) {
    {
      std::lock_guard lock(m_mutex);
      f();
    }
    m_changed.notify_all();
  }
  template <class F>
  auto locked(F f) {
    std::lock_guard lock(m_mutex);
    return f();
  }

 public:
  struct Stale {
    bool stale;
    WallClock::time_point since;
    Clock::time_point at;  // when it was reported
  };

  void OnReading(const ReadingEvent& reading, const History& history) override {
    Change([&] {
      m_texts.push_back(reading.text);
      m_readingTimes.push_back(reading.time);
      m_last = history;
    });
  }
  void OnStale(bool stale, WallClock::time_point since) override {
    Change([&] { m_stale.push_back({stale, since, Clock::now()}); });
  }
  void OnPortLost() override { Change([&] { m_portEvents.push_back("lost"); }); }
  void OnPortBack() override { Change([&] { m_portEvents.push_back("back"); }); }
  void OnRecordLine(const RecordLineEvent& line) override { Change([&] { m_lines.push_back(line); }); }
  void OnRecordFailed(const std::string& path, const std::string& reason) override {
    Change([&] { m_failures.push_back(path + ": " + reason); });
  }

  // Waits until n readings in all have been shown; false on time-out.
  bool WaitFor(std::size_t n, std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
    return until([&] { return m_texts.size() >= n; }, within);
  }
  // Waits until pred (called under the sink's lock) holds; false on time-out.
  template <class Pred>
  bool until(Pred pred, std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, pred);
  }
  std::size_t count() { return locked([&] { return m_texts.size(); }); }
  std::vector<std::string> texts() { return locked([&] { return m_texts; }); }
  std::vector<WallClock::time_point> readingTimes() { return locked([&] { return m_readingTimes; }); }
  History last() { return locked([&] { return m_last; }); }
  std::vector<Stale> stale() { return locked([&] { return m_stale; }); }
  std::vector<std::string> portEvents() { return locked([&] { return m_portEvents; }); }
  std::vector<RecordLineEvent> lines() { return locked([&] { return m_lines; }); }
  std::vector<std::string> failures() { return locked([&] { return m_failures; }); }

  // The members, for until() predicates.
  std::vector<std::string> m_texts;
  std::vector<WallClock::time_point> m_readingTimes;  // each shown reading's own
  std::vector<Stale> m_stale;
  std::vector<std::string> m_portEvents;
  std::vector<RecordLineEvent> m_lines;
  std::vector<std::string> m_failures;
};

// The engine with short pauses, the simulated sensor on a pty, and a
// private directory for records and the calibration file.
class EngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) / ("movra-engine-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->Start());
    options.settlePause = std::chrono::milliseconds(0);
    options.commandPause = std::chrono::milliseconds(20);
    options.calibrationPath = (dir / "kbVal.txt").string();
    options.recordDirectory = dir.string();
  }
  void TearDown() override {
    engine.reset();
    sensor.reset();
    std::filesystem::remove_all(dir);
  }
  MonitorEngine& Make() {
    engine = std::make_unique<MonitorEngine>(&sink, options);
    return *engine;
  }
  // The simulated sensor again, its pty also under a stable name (as udev
  // links a USB adapter), which it takes away on a pull and makes again on
  // a plug.
  bool sensorBehindLink(const std::string& link, std::uint8_t address = 1) {
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    settings.linkPath = link;
    settings.address = address;
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    return sensor->Start();
  }
  // Connects at 38400, no parity, two stop bits, address 1.
  MonitorEngine& connected() {
    MonitorEngine& e = Make();
    const CommandResult r = e.Connect(sensor->portPath(), {38400, 0x02}, {0, 2, 0x00}, 1);
    EXPECT_EQ(r.messages, std::vector<std::string>{kMsgConnectSuccess});
    return e;
  }

  std::filesystem::path dir;
  EngineOptions options;
  RecordingSink sink;
  std::unique_ptr<sim::SimulatedSensor> sensor;
  std::unique_ptr<MonitorEngine> engine;
};

}  // namespace movra::test
