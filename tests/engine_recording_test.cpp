// SPDX-License-Identifier: GPL-3.0-or-later
// Record files and the recording worker.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "integer_text.h"
#include "eventually.h"
#include "fake_sync.h"
#include "engine_fixture.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  EXPECT_EQ(start, content.size()) << "a line without its CR LF";
  return lines;
}

TEST(IntervalText, TheWindowOfAcceptedPauses) {
  struct Case {
    const char* text;
    std::int32_t ms;
  };
  for (const Case c : {Case{"50", 50}, Case{"51", 51}, Case{"35999999", 35999999}, Case{"36000000", 50},
                       Case{"0", 50}, Case{"-5", 50}, Case{"", 50}, Case{"letters", 50}, Case{"100ms", 100},
                       Case{"  250", 250}, Case{"+60", 60}, Case{"99999999999999999999", 50},
                       Case{"-99999999999999999999", 50}, Case{"4294967347", 50}}) {
    EXPECT_EQ(RecordIntervalMs(c.text), c.ms) << '"' << c.text << '"';
  }
}

TEST(IntervalText, LeadingIntSaturates) {
  EXPECT_EQ(ParseLeadingInt("2147483647"), 2147483647);
  EXPECT_EQ(ParseLeadingInt("2147483648"), 2147483647);
  EXPECT_EQ(ParseLeadingInt("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseLeadingInt("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(ParseLeadingInt("\t\n 7abc"), 7);
  EXPECT_EQ(ParseLeadingInt("- 7"), 0);
}

TEST(RecordLine, LocalTimeWithoutPaddingAndCrLf) {
  std::tm t{};
  t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 7, t.tm_sec = 2;
  EXPECT_EQ(FormatRecordLine(t, 12.345), "2024/3/5 9:7:2,12.345000\r\n");
  t.tm_year = 125, t.tm_mon = 0, t.tm_mday = 1, t.tm_hour = 0, t.tm_min = 0, t.tm_sec = 5;
  EXPECT_EQ(FormatRecordLine(t, kTimeoutMarker), "2025/1/1 0:0:5,-999.000000\r\n");
}

class Recording : public test::EngineFixture {};

TEST_F(Recording, AClashNeverTruncatesAnExistingFile) {
  // The name of 15234 ms and its first two clashes are taken already.
  for (const char* name : {"15234.csv", "15234-1.csv", "15234-2.csv"}) std::ofstream(dir / name) << "old";
  auto file = RecordFile::CreateFor(dir.string(), 15234);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path(), (dir / "15234-3.csv").string());
  for (const char* name : {"15234.csv", "15234-1.csv", "15234-2.csv"}) EXPECT_EQ(Slurp(dir / name), "old") << name;
  std::string error;
  EXPECT_FALSE(RecordFile::CreateAt((dir / "15234.csv").string(), &error));
  EXPECT_EQ(error, "File exists");

  // Create names the file by the process's clock, as it reads at the call.
  const std::int64_t before = ProcessElapsedMs();
  auto now = RecordFile::Create(dir.string() + "/");
  const std::int64_t after = ProcessElapsedMs();
  ASSERT_TRUE(now);
  std::smatch m;
  const std::string name = std::filesystem::path(now->path()).filename().string();
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"((\d+)\.csv)"))) << name;
  EXPECT_GE(std::stoll(m[1]), before);
  EXPECT_LE(std::stoll(m[1]), after);
}

TEST_F(Recording, TwoStartsGiveTwoFilesOfCompleteLines) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  e.SetIntervalText("60");
  const RecordToggle first = e.ToggleRecording();
  ASSERT_TRUE(first.recording);
  EXPECT_TRUE(first.message.empty());
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() >= 3; }));
  EXPECT_EQ(e.intervalMs(), 60);
  EXPECT_FALSE(e.ToggleRecording().recording);
  const std::size_t firstLines = sink.lines().size();
  std::this_thread::sleep_for(5ms);
  const RecordToggle second = e.ToggleRecording();
  ASSERT_TRUE(second.recording);
  EXPECT_NE(first.path, second.path);
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() >= firstLines + 2; }));
  e.Stop();  // closes while recording

  const std::regex line(R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2},12\.345000)");
  for (const std::string& path : {first.path, second.path}) {
    const auto lines = Lines(Slurp(path));
    EXPECT_GE(lines.size(), 2u) << path;
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  }
  // One line per 60 ms, and the first file has exactly the lines written to it.
  const auto events = sink.lines();
  ASSERT_EQ(Lines(Slurp(first.path)).size(), firstLines);
  for (std::size_t i = 1; i < firstLines; ++i) EXPECT_GE(events[i].time - events[i - 1].time, 55ms) << i;
}

TEST_F(Recording, NoReadingYetAndTimeoutsGiveTheMarker) {
  // Recording starts before the first reading: those lines carry the
  // marker, never a value the sensor did not send.
  sensor->SetFaults({.silent = true});
  MonitorEngine& e = connected();
  e.SetIntervalText("51");
  ASSERT_TRUE(e.ToggleRecording().recording);
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() >= 2; }));
  sensor->SetFaults({});
  ASSERT_TRUE(sink.until([&] { return !sink.m_lines.empty() && sink.m_lines.back().hasReading; }));
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(sink.until([&] { return !sink.m_lines.back().hasReading; }));
  e.Stop();
  const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {});
  ASSERT_EQ(files.size(), 1u);
  const auto lines = Lines(Slurp(files[0]));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines.front().ends_with(",-999.000000")) << lines.front();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(",12.345000"); }),
            lines.end());
  EXPECT_TRUE(lines.back().ends_with(",-999.000000")) << lines.back();
  for (const auto& l : lines) EXPECT_TRUE(l.ends_with(",-999.000000") || l.ends_with(",12.345000")) << l;
}

// One rule for the record and the display: a line carries the last reading
// for as long as the display shows it unmarked (kStaleAfter after it came),
// also across a poll that missed its answer, and the marker from then on.
TEST_F(Recording, ALineCarriesTheLastReadingUntilItGoesStale) {
  MonitorEngine& e = connected();
  e.SetIntervalText("51");
  ASSERT_TRUE(e.ToggleRecording().recording);
  ASSERT_TRUE(sink.until([&] { return !sink.m_lines.empty() && sink.m_lines.back().hasReading; }));
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(sink.until([&] { return !sink.m_stale.empty() && sink.m_stale.back().stale; }, 5s));
  const std::size_t linesAtStale = sink.lines().size();
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() >= linesAtStale + 3; }));
  e.Stop();

  const WallClock::time_point last = sink.readingTimes().back();
  // The line's time and the reading's are taken a few microseconds from the
  // steady times the rule compares.
  constexpr auto kSlack = 30ms;
  bool keptAcrossAMiss = false;
  for (const RecordLineEvent& line : sink.lines()) {
    if (line.time <= last) continue;
    const auto age = line.time - last;
    if (line.hasReading) {
      EXPECT_LE(age, kStaleAfter + kSlack);
      // The first poll without an answer ends 200 ms after the last reading.
      if (age > 250ms) keptAcrossAMiss = true;
    } else {
      EXPECT_GE(age, kStaleAfter - kSlack) << "the marker while the reading is still current";
    }
  }
  EXPECT_TRUE(keptAcrossAMiss);
  EXPECT_FALSE(sink.lines().back().hasReading);
}

TEST_F(Recording, StopDuringALongPauseReturnsAtOnce) {
  MonitorEngine& e = connected();
  e.SetIntervalText("35999999");
  const RecordToggle on = e.ToggleRecording();
  ASSERT_TRUE(on.recording);
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() == 1; }));
  EXPECT_EQ(e.intervalMs(), 35999999);
  // Waiting out the pause would take ten hours: seconds tell them apart.
  auto start = Clock::now();
  EXPECT_FALSE(e.ToggleRecording().recording);
  EXPECT_LT(Clock::now() - start, 2000ms);
  // A new start writes its first line at once, not after the old pause.
  const RecordToggle again = e.ToggleRecording();
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() == 2; }));
  EXPECT_EQ(Lines(Slurp(again.path)).size(), 1u);
  start = Clock::now();
  e.Stop();
  EXPECT_LT(Clock::now() - start, 3000ms);
  EXPECT_EQ(Lines(Slurp(on.path)).size(), 1u);
}

TEST_F(Recording, ANewIntervalGovernsThePauseFromTheNextLineOn) {
  MonitorEngine& e = connected();
  e.SetIntervalText("400");
  ASSERT_TRUE(e.ToggleRecording().recording);
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() == 1; }));
  e.SetIntervalText("60");
  ASSERT_TRUE(sink.until([&] { return sink.m_lines.size() == 5; }));
  const auto lines = sink.lines();
  auto gap = [&](std::size_t i) { return lines[i + 1].time - lines[i].time; };
  EXPECT_GE(gap(0), 380ms) << "the first line's pause is the interval read for it";
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_GE(gap(i), 55ms) << i;
    EXPECT_LT(gap(i), 350ms) << i << ": the old 400 ms still in force";
  }
}

// A file-size limit makes the kernel cut a write short and then refuse the
// next, as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_signal);
  }

 private:
  rlimit m_old{};
  void (*m_signal)(int);
};

TEST_F(Recording, AWriteThatFailsEndsTheRecordWithItsLastLineComplete) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  e.SetIntervalText("51");
  std::string path;
  {
    FileSizeLimit limit(200);  // 6 lines and a part of the seventh
    const RecordToggle on = e.ToggleRecording();
    ASSERT_TRUE(on.recording);
    path = on.path;
    ASSERT_TRUE(sink.until([&] { return !sink.m_failures.empty(); }, 3000ms));
  }
  EXPECT_EQ(sink.failures(), std::vector<std::string>{path + ": File too large"});
  EXPECT_FALSE(e.recording());
  const std::string content = Slurp(path);
  const auto lines = Lines(content);
  EXPECT_EQ(lines.size(), sink.lines().size());
  EXPECT_LE(content.size(), 200u);
  EXPECT_GE(lines.size(), 5u);
  // Space again: nothing more is written to the file, nothing merged.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Slurp(path), content);
  // And the operator can start a new record.
  const RecordToggle again = e.ToggleRecording();
  EXPECT_TRUE(again.recording);
  EXPECT_NE(again.path, path);
}

TEST_F(Recording, AFileThatNeverTookALineIsRemoved) {
  // A full disk from the start: the first line goes in short and is cut
  // back, and no empty file is left beside "record failed".
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  std::string path;
  {
    FileSizeLimit limit(5);
    const RecordToggle on = e.ToggleRecording();
    ASSERT_TRUE(on.recording);
    path = on.path;
    ASSERT_TRUE(sink.until([&] { return !sink.m_failures.empty(); }, 3000ms));
  }
  EXPECT_EQ(sink.failures(), std::vector<std::string>{path + ": File too large"});
  EXPECT_FALSE(e.recording());
  EXPECT_FALSE(std::filesystem::exists(path)) << "a record without a line is left behind";
  EXPECT_TRUE(sink.lines().empty());
}

TEST_F(Recording, NoFileMeansNoRecording) {
  options.recordDirectory = (dir / "missing").string();
  MonitorEngine& e = connected();
  const RecordToggle r = e.ToggleRecording();
  EXPECT_FALSE(r.recording);
  EXPECT_EQ(r.message, kMsgRecordFailed);
  EXPECT_EQ(r.reason, "No such file or directory");
  EXPECT_FALSE(e.recording());
}

// Durability: the sync calls are a fake's (a test cannot cut the power).
using Step = RecordSync::Step;

struct Inode {
  unsigned long long of(const std::filesystem::path& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s.st_ino;
  }
};

TEST_F(Recording, TheNewFileAndItsEntryAreSyncedAtOnceThenEachLineWithinItsTime) {
  test::FakeSync fake;
  constexpr auto kWithin = 300ms;
  auto file = RecordFile::CreateAt((dir / "r.csv").string(), nullptr, fake.Sync(kWithin));
  ASSERT_TRUE(file);
  // Before any line: the file itself, then the folder that names it.
  ASSERT_TRUE(test::Eventually([&] { return fake.calls().size() == 2; }));
  auto calls = fake.calls();
  EXPECT_EQ(calls[0].step, Step::File);
  EXPECT_EQ(calls[0].inode, Inode().of(dir / "r.csv"));
  EXPECT_EQ(calls[1].step, Step::Directory);
  EXPECT_TRUE(calls[1].directory);
  EXPECT_EQ(calls[1].inode, Inode().of(dir));

  // One line is synced by itself, without another line or the close.
  ASSERT_TRUE(file->WriteLine(WallClock::now(), 1.0));
  const long long one = static_cast<long long>(std::filesystem::file_size(dir / "r.csv"));
  ASSERT_TRUE(test::Eventually([&] { return !fake.calls(Step::Data).empty(); }, 5000ms));
  EXPECT_EQ(fake.calls(Step::Data).front().size, one);
  // Nothing new, no sync.
  std::this_thread::sleep_for(3 * kWithin);
  EXPECT_EQ(fake.calls(Step::Data).size(), 1u);

  // Lines faster than the sync's time share a sync: never two syncs closer
  // than kWithin, and after the close all is synced. The close syncs at
  // once, however soon after the last sync it comes.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(file->WriteLine(WallClock::now(), 2.0));
    std::this_thread::sleep_for(50ms);
  }
  const std::size_t beforeClose = fake.calls(Step::Data).size();
  EXPECT_TRUE(file->Close());
  const auto data = fake.calls(Step::Data);
  ASSERT_GE(data.size(), 2u);
  for (std::size_t i = 1; i < beforeClose; ++i) EXPECT_GE(data[i].at - data[i - 1].at, kWithin) << i;
  EXPECT_EQ(data.back().size, static_cast<long long>(std::filesystem::file_size(dir / "r.csv")));
  EXPECT_EQ(fake.calls().size(), data.size() + 2) << "nothing but the creation and the data";
}

TEST_F(Recording, ALineNeverWaitsForASync) {
  test::FakeSync fake;
  fake.holdData = true;  // a disk that takes its time
  auto file = RecordFile::CreateAt((dir / "slow.csv").string(), nullptr, fake.Sync(10ms));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->WriteLine(WallClock::now(), 1.0));
  ASSERT_TRUE(test::Eventually([&] { return fake.holding(); }, 5000ms));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(file->WriteLine(WallClock::now(), 2.0)) << i;
  EXPECT_TRUE(fake.holding()) << "the lines went in while the sync was still under way";
  EXPECT_EQ(Lines(Slurp(dir / "slow.csv")).size(), 21u);
  fake.Release();
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(fake.calls(Step::Data).back().size, static_cast<long long>(Slurp(dir / "slow.csv").size()));
}

TEST_F(Recording, ASyncThatFailsIsAFailedWriteAndTheLastSyncIsAsked) {
  struct Case {
    const char* name;
    Step fails;
    int from;  // the failing call of that step
    bool lineFails;  // the second line is refused (else only Close tells)
  };
  for (const Case c : {Case{"the_new_file", Step::File, 1, true}, Case{"its_entry", Step::Directory, 1, true},
                       Case{"a_line", Step::Data, 1, true}, Case{"the_last", Step::Data, 2, false}}) {
    test::FakeSync fake;
    fake.failStep = c.fails;
    fake.failFrom = c.from;
    // The new file's syncs begin at its creation: held until the first
    // line is in, so that the failure comes after it and not before.
    fake.holdCreation = true;
    const std::string path = (dir / (std::string(c.name) + ".csv")).string();
    auto file = RecordFile::CreateAt(path, nullptr, fake.Sync(20ms));
    ASSERT_TRUE(file) << c.name;
    int woken = 0;
    file->SetSyncFailureHandler([&] { ++woken; });
    ASSERT_TRUE(file->WriteLine(WallClock::now(), 1.0)) << c.name;
    fake.Release();
    const std::size_t one = Slurp(path).size();
    if (c.lineFails) {
      ASSERT_TRUE(test::Eventually([&] { return file->syncFailed(); }, 5000ms)) << c.name;
      std::string error;
      EXPECT_FALSE(file->WriteLine(WallClock::now(), 2.0, &error)) << c.name;
      EXPECT_EQ(error, "syncing to disk: Input/output error") << c.name;
      EXPECT_FALSE(file->open()) << c.name;
      EXPECT_EQ(Slurp(path).size(), one) << c.name << ": nothing written after the failure";
    } else {
      ASSERT_TRUE(test::Eventually([&] { return fake.calls(Step::Data).size() == 1; }, 5000ms)) << c.name;
      ASSERT_TRUE(file->WriteLine(WallClock::now(), 2.0)) << c.name;
      EXPECT_FALSE(file->syncFailed()) << c.name;
    }
    const std::size_t callsBefore = fake.calls().size();
    std::string error;
    EXPECT_FALSE(file->Close(&error)) << c.name;
    EXPECT_EQ(error, "syncing to disk: Input/output error") << c.name;
    EXPECT_EQ(woken, 1) << c.name;
    const auto calls = fake.calls();
    if (c.lineFails) {
      EXPECT_EQ(calls.size(), callsBefore) << c.name << ": no sync after a failed one";
    }
    EXPECT_EQ(calls.back().step, c.fails) << c.name;
  }
}

// Through the engine: the sink's record-failed path, as for a full disk.
TEST_F(Recording, AFailedSyncEndsTheRecordAtOnceEvenDuringALongPause) {
  test::FakeSync fake;
  fake.failStep = Step::Data;
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  e.SetIntervalText("35999999");  // the next line would come in ten hours
  auto file = RecordFile::CreateAt((dir / "synced.csv").string(), nullptr, fake.Sync(20ms));
  ASSERT_TRUE(file);
  const std::string path = file->path();
  ASSERT_TRUE(e.StartRecording(std::move(file)).recording);
  ASSERT_TRUE(sink.until([&] { return !sink.m_failures.empty(); }, 3000ms));
  EXPECT_EQ(sink.failures(), std::vector<std::string>{path + ": syncing to disk: Input/output error"});
  EXPECT_FALSE(e.recording());
  EXPECT_EQ(Lines(Slurp(path)).size(), 1u);
  EXPECT_EQ(sink.lines().size(), 1u);
  // The operator may start again.
  const RecordToggle again = e.ToggleRecording();
  EXPECT_TRUE(again.recording);
  EXPECT_NE(again.path, path);
}

TEST_F(Recording, ALastSyncThatFailsAtTheStopIsReported) {
  struct Case {
    const char* name;
    std::function<void(MonitorEngine&)> stop;
  };
  for (const Case& c : {Case{"toggle", [](MonitorEngine& e) { e.ToggleRecording(); }},
                        Case{"stop", [](MonitorEngine& e) { e.Stop(); }}}) {
    test::RecordingSink local;
    test::FakeSync fake;
    fake.failStep = Step::Data;
    MonitorEngine e(&local, options);
    ASSERT_EQ(e.Connect(sensor->portPath(), BaudSetting{38400, 0x02}, ParitySetting{0, 2, 0x00}, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
    // No sync within the record's ten seconds: only the stop's.
    auto file = RecordFile::CreateAt((dir / (std::string(c.name) + ".csv")).string(), nullptr, fake.Sync(10s));
    ASSERT_TRUE(file);
    const std::string path = file->path();
    ASSERT_TRUE(e.StartRecording(std::move(file)).recording);
    ASSERT_TRUE(local.until([&] { return local.m_lines.size() == 2; })) << c.name;
    EXPECT_TRUE(local.failures().empty()) << c.name;
    c.stop(e);
    EXPECT_EQ(local.failures(), std::vector<std::string>{path + ": syncing to disk: Input/output error"}) << c.name;
    EXPECT_EQ(fake.calls(Step::Data).size(), 1u) << c.name;
    EXPECT_FALSE(e.recording()) << c.name;
  }
}

}  // namespace
}  // namespace movra
