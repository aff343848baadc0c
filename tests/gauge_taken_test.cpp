// SPDX-License-Identifier: GPL-3.0-or-later
// Taken readings: their numbers, their times, the CSV read back, the
// clipboard's text, and a file that holds all of it or what it held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "local_time_text.h"
#include "number_text.h"
#include "taken_readings.h"
#include "whole_file.h"

namespace movra::gauge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// In C++20 u8string gives a string of char8_t, which does not convert to std::string, so its bytes
// are copied over.
std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Binary mode keeps "\r\n" as it stands in the file. A file that cannot be opened reads as "" too,
// so a check for an empty file needs Names() beside it.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives one part more than there are separators: "a,b," becomes "a", "b" and "". The separator
// must not be empty, or find would match at the same place forever.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "2026-12-22T14:03:07.250+08:00" back to the moment it names; nullopt for
// anything that is not exactly of that form.
std::optional<sys_time<milliseconds>> ParseIsoTime(const std::string& text) {
  int y, mo, d, h, mi, s, ms, oh, om;
  char sign;
  int used = 0;
  // %n is not counted among the ten conversions: it stores how many characters were read, and used
  // stays 0 if the pattern breaks off earlier. The full form has 29, so used refuses shorter
  // fields and text.size() refuses anything after the offset.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &ms, &sign, &oh,
                  &om, &used) != 10 ||
      used != 29 || text.size() != 29 || (sign != '+' && sign != '-'))
    return std::nullopt;
  const sys_days day{year(y) / mo / d};
  // The sign holds for the minutes too: "-03:30" is -210 minutes, and taking that from
  // 02:33:07.250 gives 06:03:07.250 UTC.
  const minutes offset = (sign == '-' ? -1 : 1) * (hours(oh) + minutes(om));
  return day + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms) - offset;
}

// A folder of the test's own, removed with all it holds.
class GaugeFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    m_dir = fs::temp_directory_path() / ("movra-gauge-" + std::to_string(random()) + std::to_string(random()));
    // create_directory returns false for a folder that is already there, so a test body runs only
    // in a folder made just now.
    ASSERT_TRUE(fs::create_directory(m_dir));
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error_code does not throw, so a folder that cannot be removed fails no
    // test.
    fs::remove_all(m_dir, ignored);
  }
  // directory_iterator promises no order, so the names are sorted to compare with a written list.
  // The tests use this to see that a save leaves no temporary file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path m_dir;
};

TEST(GaugeTaken, NumbersFromOneAgainAfterAClear) {
  TakenReadings list;
  const auto t = system_clock::now();
  EXPECT_EQ(list.Take(t, 10.012, Judgement::Within).number, 1u);
  EXPECT_EQ(list.Take(t, 10.051, Judgement::Above).number, 2u);
  const TakenReading third = list.Take(t + 250ms, -3.5, std::nullopt);
  EXPECT_EQ(third.number, 3u);
  EXPECT_EQ(third.time, t + 250ms);
  EXPECT_EQ(third.value, -3.5);
  EXPECT_EQ(third.judgement, std::nullopt);
  ASSERT_EQ(list.rows().size(), 3u);
  EXPECT_EQ(list.rows()[1].judgement, Judgement::Above);
  list.Clear();
  EXPECT_TRUE(list.rows().empty());
  EXPECT_EQ(list.Take(t, 1.0, std::nullopt).number, 1u);
}

// Whatever zone the machine is in, each time names its moment again.
TEST_F(GaugeFiles, TheSavedCsvReadsBackRowForRow) {
  TakenReadings list;
  // Cut to the millisecond first, so that the 700us added below are the only part the file has to
  // drop.
  const auto now = floor<milliseconds>(system_clock::now());
  struct Row {
    milliseconds after;
    double value;
    std::optional<Judgement> judgement;
  };
  // The last row is earlier than the ones before it: rows stay in the order they were taken, not
  // in the order of time. 9.0227046 has one digit more than the six that are written.
  const Row rows[] = {{0ms, 10.012, Judgement::Within},
                      {999ms, 10.051, Judgement::Above},
                      {1000ms, -9.969, Judgement::Below},
                      {86400001ms, 9.0227046, std::nullopt},
                      {5ms, 12345.678, Judgement::Above}};
  // A moment with microseconds: the file shows its millisecond.
  for (const Row& r : rows) list.Take(now + r.after + 700us, r.value, r.judgement);

  const fs::path path = m_dir / "taken.csv";
  std::string error;
  ASSERT_TRUE(SaveCsv(Utf8(path), list.rows(), &error)) << error;
  const std::string bytes = Bytes(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::vector<std::string> lines = Split(bytes, "\r\n");
  ASSERT_EQ(lines.back(), "");
  // The last row ends in "\r\n" too, so Split leaves an empty part after it. Without that part the
  // header and one line a row remain.
  lines.pop_back();
  ASSERT_EQ(lines.size(), std::size(rows) + 1);
  EXPECT_EQ(lines[0], "number,time,value,judgement");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string& line = lines[i + 1];
    // After the split on "\r\n", a '\n' still in the line would be a line end without its '\r'.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const auto cells = Split(line, ",");
    ASSERT_EQ(cells.size(), 4u) << line;
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    const auto time = ParseIsoTime(cells[1]);
    ASSERT_TRUE(time) << cells[1];
    // The 700us are cut, not rounded: rounding would name the next millisecond.
    EXPECT_EQ(*time, now + rows[i].after) << cells[1];
    EXPECT_EQ(cells[2], FormatFixed(rows[i].value));
    // Half a step of the sixth digit: 9.0227046 is written as 9.022705, 4e-7 away.
    EXPECT_NEAR(std::strtod(cells[2].c_str(), nullptr), rows[i].value, 5e-7) << cells[2];
    EXPECT_EQ(cells[3], rows[i].judgement ? JudgementName(*rows[i].judgement) : "") << line;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"taken.csv"}) << "nothing left beside it";
}

TEST(GaugeTaken, TheClipboardHasTheSameCellsBetweenTabs) {
  TakenReadings list;
  const auto t = system_clock::now();
  list.Take(t, 10.0125, Judgement::Within);
  list.Take(t + 1s, -0.5, std::nullopt);
  const std::string text = TabSeparatedText(list.rows());
  const std::string csv = CsvText(list.rows());
  std::string expected = csv;
  // This works because no cell holds a comma of its own, so each comma in the CSV is a separator.
  for (char& c : expected)
    if (c == ',') c = '\t';
  EXPECT_EQ(text, expected);
  // The comparison above would pass if both texts had the same mistake, so two rows are spelled
  // out. The one without a judgement still ends in a tab, which keeps its four cells.
  EXPECT_EQ(Split(text, "\r\n")[1], "1\t" + LocalTimeText(t) + "\t10.012500\twithin");
  EXPECT_EQ(Split(text, "\r\n")[2], "2\t" + LocalTimeText(t + 1s) + "\t-0.500000\t");
  EXPECT_EQ(TabSeparatedText({}), "number\ttime\tvalue\tjudgement\r\n");
}

TEST_F(GaugeFiles, ASaveReplacesTheWholeFile) {
  const fs::path path = m_dir / "readings.csv";
  std::string error;
  // The longer text goes first, 5002 bytes and then 3: writing over the start without cutting the
  // file would leave the rest of the a's.
  ASSERT_TRUE(WriteWholeFile(Utf8(path), std::string(5000, 'a') + "\r\n", &error)) << error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "b\r\n", &error)) << error;
  EXPECT_EQ(Bytes(path), "b\r\n") << "nothing of the longer file before";
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "", &error)) << error;
  EXPECT_EQ(Bytes(path), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"readings.csv"});
}

TEST_F(GaugeFiles, ALeftOverTemporaryFileIsNotTaken) {
  const fs::path path = m_dir / "readings.csv";
  // The stream is a temporary, closed at the end of this statement, so its text is in the file
  // before the save begins.
  std::ofstream(m_dir / "readings.csv.tmp", std::ios::binary) << "another save's";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "new\r\n", &error)) << error;
  EXPECT_EQ(Bytes(path), "new\r\n");
  EXPECT_EQ(Bytes(m_dir / "readings.csv.tmp"), "another save's");
  EXPECT_EQ(Names(), (std::vector<std::string>{"readings.csv", "readings.csv.tmp"}));
}

// Anyone who may write the folder could make every name of a counted
// series (.tmp, .tmp1 ... .tmp99) beforehand: the save takes none of them
// and is not blocked.
TEST_F(GaugeFiles, NamesMadeBeforehandBlockNoSave) {
  const fs::path path = m_dir / "readings.csv";
  std::vector<std::string> made;
  for (int i = 0; i < 100; ++i) {
    made.push_back("readings.csv.tmp" + (i ? std::to_string(i) : std::string()));
    std::ofstream(m_dir / made.back(), std::ios::binary) << "another's";
  }
  made.push_back("readings.csv");
  // In text order "tmp10" comes before "tmp2", so the counted names need sorting to match Names().
  std::sort(made.begin(), made.end());
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "new\r\n", &error)) << error;
  EXPECT_EQ(Bytes(path), "new\r\n");
  EXPECT_EQ(Bytes(m_dir / "readings.csv.tmp42"), "another's");
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, made) << "a name taken, or a temporary file left";
}

// The new name is the folder's: once the file has it, the folder goes to
// the disk, and a save whose folder sync fails says so.
TEST_F(GaugeFiles, TheFolderIsSyncedOnceTheFileHasItsName) {
  const fs::path path = m_dir / "readings.csv";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "old\r\n", &error)) << error;
  std::vector<std::string> synced, heldThen;
  // Reads the file at the moment of the sync: "old" here would mean the sync ran before the new
  // file had the name. It returns an errno value, 0 for success.
  const FolderSync counting = [&](const std::string& folder) {
    synced.push_back(folder);
    heldThen.push_back(Bytes(path));
    return 0;
  };
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "new\r\n", &error, counting)) << error;
  EXPECT_EQ(synced, std::vector<std::string>{Utf8(m_dir)});
  EXPECT_EQ(heldThen, std::vector<std::string>{"new\r\n"}) << "synced before the file had its name";

  const FolderSync failing = [](const std::string&) { return EIO; };
  // The sync comes after the file has its name, so false here does not promise the old contents.
  // The test checks the message and the names, and leaves the contents open.
  EXPECT_FALSE(WriteWholeFile(Utf8(path), "newer\r\n", &error, failing));
  EXPECT_EQ(error, std::strerror(EIO));
  EXPECT_EQ(Names(), std::vector<std::string>{"readings.csv"});
  // The system's own, on a real folder.
  EXPECT_EQ(SyncFolder(Utf8(m_dir)), 0);
}

TEST_F(GaugeFiles, AFolderThatIsNotThereIsReported) {
  std::string error;
  EXPECT_FALSE(WriteWholeFile(Utf8(m_dir / "gone" / "readings.csv"), "x\r\n", &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
  EXPECT_TRUE(Names().empty());
}

#ifndef _WIN32
// A write that fails half-way (here the file size limit, as a full disk
// would): the file keeps what it held, the half-written one is gone.
TEST_F(GaugeFiles, AFailedWriteLeavesTheFileAsItWas) {
  const fs::path path = m_dir / "readings.csv";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "old\r\n", &error)) << error;

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Only the soft limit goes down. A process may raise it again up to its hard limit without
  // special rights, and the restore below relies on that.
  small.rlim_cur = 4096;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 10002 bytes run past the limit of 4096. The result is kept and checked only once the limit and
  // the handler are back, so the test's own output is not held to the limit.
  const bool written = WriteWholeFile(Utf8(path), std::string(10000, 'x') + "\r\n", &error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  // The reason has to be the write's own: an errno from clearing up afterwards must not replace
  // it.
  EXPECT_EQ(error, std::strerror(EFBIG));
  EXPECT_EQ(Bytes(path), "old\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"readings.csv"});
}

// Zones given as POSIX TZ rules, so that no time zone database is needed.
class GaugeLocalTime : public testing::Test {
 protected:
  void SetUp() override {
    // Copied, because setenv may change the text getenv points to. An empty m_tz means TZ was not
    // set, which differs from TZ set to an empty text.
    if (const char* tz = std::getenv("TZ")) m_tz = tz;
  }
  void TearDown() override {
    if (m_tz)
      setenv("TZ", m_tz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // A POSIX rule counts its offset westward, so "CST-8" is eight hours east, +08:00. tzset makes
  // the C library read TZ again.
  static void Zone(const char* rule) {
    setenv("TZ", rule, 1);
    tzset();
  }
  std::optional<std::string> m_tz;
};

TEST_F(GaugeLocalTime, ShowsTheOffsetInForceAtThatMoment) {
  struct Case {
    const char* zone;
    sys_time<milliseconds> when;
    const char* text;
  };
  constexpr auto winter = sys_days{2026y / 12 / 22} + 6h + 3min + 7s + 250ms;
  constexpr auto summer = sys_days{2026y / 7 / 1} + 23h + 59min + 59s + 999ms;
  // The NST rule has daylight time from March to November, by default one hour ahead: 3:30 behind
  // UTC in December but 2:30 in July, so 23:59:59.999 shows as 21:29:59.999.
  const Case cases[] = {
      {"UTC0", winter, "2026-12-22T06:03:07.250+00:00"},
      {"CST-8", winter, "2026-12-22T14:03:07.250+08:00"},
      {"IST-5:30", winter, "2026-12-22T11:33:07.250+05:30"},
      {"NST3:30NDT,M3.2.0,M11.1.0", winter, "2026-12-22T02:33:07.250-03:30"},
      {"NST3:30NDT,M3.2.0,M11.1.0", summer, "2026-07-01T21:29:59.999-02:30"},
      {"XXX+12", summer, "2026-07-01T11:59:59.999-12:00"},
      {"XXX-14", summer, "2026-07-02T13:59:59.999+14:00"},  // a day on
      // Before 1970 the milliseconds still count up from the second before.
      {"UTC0", sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 1ms, "1969-12-31T23:59:59.001+00:00"},
  };
  for (const Case& c : cases) {
    Zone(c.zone);
    // The 400us are dropped downward, before 1970 too: the last moment lies 998.6 ms before the
    // epoch and shows .001, where cutting toward zero would give .002.
    EXPECT_EQ(LocalTimeText(c.when + 400us), c.text) << c.zone;
    // Reads the expected text, not the result, so it also tests ParseIsoTime, on which the CSV
    // test relies.
    const auto back = ParseIsoTime(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.when) << c.text;
  }
}
#endif

}  // namespace
}  // namespace movra::gauge
