// SPDX-License-Identifier: GPL-3.0-or-later
// Record files and the recording worker.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "decimal_text.h"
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
  // Every name the next two seconds could give is taken already.
  const std::int64_t now = ProcessElapsedMs();
  for (std::int64_t ms = now; ms < now + 2000; ++ms) std::ofstream(dir / (std::to_string(ms) + ".csv")) << "old";
  auto file = RecordFile::Create(dir.string());
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::regex_match(std::filesystem::path(file->path()).filename().string(), std::regex(R"(\d+-1\.csv)")))
      << file->path();
  for (std::int64_t ms = now; ms < now + 2000; ++ms)
    ASSERT_EQ(Slurp(dir / (std::to_string(ms) + ".csv")), "old");
  EXPECT_FALSE(RecordFile::CreateAt((dir / (std::to_string(now) + ".csv")).string()));
}

TEST_F(Recording, TwoStartsGiveTwoFilesOfCompleteLines) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.waitFor(1));
  e.SetIntervalText("60");
  const RecordToggle first = e.ToggleRecording();
  ASSERT_TRUE(first.recording);
  EXPECT_TRUE(first.message.empty());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(e.intervalMs(), 60);
  EXPECT_FALSE(e.ToggleRecording().recording);
  std::this_thread::sleep_for(5ms);
  const RecordToggle second = e.ToggleRecording();
  ASSERT_TRUE(second.recording);
  EXPECT_NE(first.path, second.path);
  std::this_thread::sleep_for(200ms);
  e.Stop();  // closes while recording

  const std::regex line(R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2},12\.345000)");
  for (const std::string& path : {first.path, second.path}) {
    const auto lines = Lines(Slurp(path));
    EXPECT_GE(lines.size(), 2u) << path;
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  }
  EXPECT_LE(Lines(Slurp(first.path)).size(), 7u) << "about one line per 60 ms";
}

TEST_F(Recording, NoReadingYetAndTimeoutsGiveTheMarker) {
  // Recording starts before the first poll has ended: those lines carry the
  // marker, never a value the sensor did not send.
  sensor->setFaults({.answerDelayMs = 150});
  MonitorEngine& e = connected();
  e.SetIntervalText("51");
  ASSERT_TRUE(e.ToggleRecording().recording);
  ASSERT_TRUE(sink.waitFor(1));
  sensor->setFaults({.silent = true});
  std::this_thread::sleep_for(500ms);
  e.Stop();
  const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {});
  ASSERT_EQ(files.size(), 1u);
  const auto lines = Lines(Slurp(files[0]));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(lines.front().ends_with(",-999.000000")) << lines.front();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(",12.345000"); }),
            lines.end());
  EXPECT_TRUE(lines.back().ends_with(",-999.000000")) << lines.back();
  for (const auto& l : lines) EXPECT_TRUE(l.ends_with(",-999.000000") || l.ends_with(",12.345000")) << l;
}

TEST_F(Recording, StopDuringALongPauseReturnsAtOnce) {
  MonitorEngine& e = connected();
  e.SetIntervalText("35999999");
  const RecordToggle on = e.ToggleRecording();
  ASSERT_TRUE(on.recording);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(e.intervalMs(), 35999999);
  auto start = Clock::now();
  EXPECT_FALSE(e.ToggleRecording().recording);
  EXPECT_LT(Clock::now() - start, 150ms);
  // A new start writes its first line at once, not after the old pause.
  const RecordToggle again = e.ToggleRecording();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Lines(Slurp(again.path)).size(), 1u);
  start = Clock::now();
  e.Stop();
  EXPECT_LT(Clock::now() - start, 900ms);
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
    EXPECT_LT(gap(i), 250ms) << i;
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
  ASSERT_TRUE(sink.waitFor(1));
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
  ASSERT_TRUE(sink.waitFor(1));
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

}  // namespace
}  // namespace movra
