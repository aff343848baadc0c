// SPDX-License-Identifier: GPL-3.0-or-later
// The last line of defence: an exception that escapes a worker (thrown by a
// sink) ends that worker, is told to the sink, and leaves the engine able
// to stop cleanly: the record file whole, the port let go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "monitor_engine.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

// Throws from one kind of event, the third time it comes.
class ThrowingSink final : public IReadingSink {
 public:
  enum class From { Reading, RecordLine };
  explicit ThrowingSink(From from) : m_from(from) {}

  void OnReading(const ReadingEvent&, const History&) override {
    if (m_from == From::Reading && ++m_count == 3) throw std::runtime_error("the display is gone");
  }
  void OnRecordLine(const RecordLineEvent&) override {
    if (m_from == From::RecordLine && ++m_count == 3) throw std::length_error("no room for the line");
  }
  void OnWorkerFailed(const char* worker, const std::string& what) override {
    {
      std::lock_guard lock(m_mutex);
      m_failures.push_back(std::string(worker) + ": " + what);
    }
    m_changed.notify_all();
  }
  std::vector<std::string> WaitForFailures(std::chrono::milliseconds within) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, within, [&] { return !m_failures.empty(); });
    return m_failures;
  }

 private:
  From m_from;
  int m_count = 0;  // one thread's alone: the worker of m_from
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_failures;
};

// A folder of the test's own, gone with it.
struct ScratchDirectory {
  explicit ScratchDirectory(const std::string& name) : path(std::filesystem::path(testing::TempDir()) / name) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WorkerFailure, AnExceptionEndsItsWorkerIsToldAndTheEngineStopsCleanly) {
  struct Case {
    ThrowingSink::From from;
    const char* told;
  };
  const Case cases[] = {
      {ThrowingSink::From::Reading, "polling: the display is gone"},
      {ThrowingSink::From::RecordLine, "recording: no room for the line"},
  };
  for (const Case& c : cases) {
    const ScratchDirectory scratch("movra-failure-" + std::to_string(::getpid()));
    const std::filesystem::path& dir = scratch.path;
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    sim::SimulatedSensor sensor(settings);
    ASSERT_TRUE(sensor.Start());

    ThrowingSink sink(c.from);
    EngineOptions options;
    options.settlePause = 0ms;
    options.calibrationPath = (dir / "kbVal.txt").string();
    options.recordDirectory = dir.string();
    auto engine = std::make_unique<MonitorEngine>(&sink, options);
    engine->Connect(sensor.portPath(), BaudSetting{38400, 0x02}, ParitySetting{0, 2, 0x00}, 1);
    ASSERT_TRUE(engine->linkReady());
    engine->SetIntervalText("51");
    const RecordToggle started = engine->ToggleRecording();
    ASSERT_TRUE(started.recording) << started.reason;

    EXPECT_EQ(sink.WaitForFailures(3s), std::vector<std::string>{c.told});
    const auto before = std::chrono::steady_clock::now();
    engine->Stop();
    // The stop sequence's own 300 ms and a transaction at most.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
    engine.reset();

    // The record is whole, and the port is free for the next link.
    const std::string content = Slurp(started.path);
    EXPECT_FALSE(content.empty());
    EXPECT_TRUE(content.ends_with("\r\n")) << content;
    MonitorEngine next(nullptr, options);
    next.Connect(sensor.portPath(), BaudSetting{38400, 0x02}, ParitySetting{0, 2, 0x00}, 1);
    EXPECT_TRUE(next.linkReady()) << LinkStatusName(next.linkStatus());
    next.Stop();
  }
}

}  // namespace
}  // namespace movra
