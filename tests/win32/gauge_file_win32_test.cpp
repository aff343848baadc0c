// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge's files through the Windows C runtime and file system: a UTF-8
// name reaching the disk as its wide name, CR LF kept as it is, a file that
// another program holds, and the CRT's decimal-comma locale.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gauge.h"
#include "gauge_json.h"
#include "taken_readings.h"
#include "tolerance_fields.h"
#include "whole_file.h"

namespace movra::gauge {
namespace {

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}

std::string Bytes(const std::wstring& path) {
  const HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<not found>";
  std::string bytes(65536, '\0');
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

class GaugeFilesWin32 : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_dir = std::wstring(temp) + L"movra-gauge-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), nullptr));
  }
  void TearDown() override {
    for (const std::wstring& name : Names()) DeleteFileW((m_dir + name).c_str());
    RemoveDirectoryW(m_dir.c_str());
  }
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((m_dir + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
  }
  std::wstring m_dir;
};

TEST_F(GaugeFilesWin32, ACsvUnderAUtf8NameKeepsItsCrLf) {
  // 测量 (measurement), ü and a Greek mu: none of them in every ANSI code page.
  const std::wstring name = L"\u6d4b\u91cf-\u00fc-\u03bc.csv";
  TakenReadings list;
  list.Take(std::chrono::system_clock::now(), 10.012, Judgement::Within);
  std::string error;
  ASSERT_TRUE(SaveCsv(Utf8(m_dir + name), list.rows(), &error)) << error;
  // Twice: the second replaces the first.
  list.Take(std::chrono::system_clock::now(), -0.5, std::nullopt);
  ASSERT_TRUE(SaveCsv(Utf8(m_dir + name), list.rows(), &error)) << error;
  EXPECT_EQ(Bytes(m_dir + name), CsvText(list.rows()));
  EXPECT_EQ(Bytes(m_dir + name).find("\r\r"), std::string::npos);
  EXPECT_EQ(Names(), std::vector<std::wstring>{name});
}

// A spreadsheet that has the file open keeps it from being replaced: the
// save is refused, the file stays as it was, and nothing is left beside it.
TEST_F(GaugeFilesWin32, AFileAnotherProgramHoldsIsReportedAndKept) {
  const std::wstring path = m_dir + L"taken.csv";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(Utf8(path), "old\r\n", &error)) << error;
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  error.clear();
  const bool written = WriteWholeFile(Utf8(path), "new\r\n", &error);
  CloseHandle(held);
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Bytes(path), "old\r\n");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"taken.csv"});
}

TEST_F(GaugeFilesWin32, ANameThatIsNoUtf8IsReportedNotThrown) {
  std::string error;
  EXPECT_FALSE(WriteWholeFile(Utf8(m_dir) + "bad-\xff.csv", "x\r\n", &error));
  EXPECT_EQ(error, std::strerror(EINVAL));
  EXPECT_TRUE(Names().empty());
}

TEST(GaugeLocaleWin32, TheCrtsDecimalCommaChangesNothingTheGaugeWrites) {
  auto t = ToleranceFromFields({.lower = "9.970", .upper = "10.050"});
  ASSERT_TRUE(t);
  Gauge gauge;
  gauge.SetTolerance(*t);
  gauge.AddReading(10.0125);
  gauge.AddReading(10.0375);
  TakenReadings list;
  list.Take(std::chrono::system_clock::now(), 10.0125, Judgement::Within);
  const std::string json = SummaryJson(gauge.Summary()), csv = CsvText(list.rows());

  ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string shown = probe;
  const std::string jsonThen = SummaryJson(gauge.Summary()), csvThen = CsvText(list.rows());
  const auto parsed = ToleranceFromText("lower=9.970 upper=10.050");
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(shown, "1,5") << "the locale is not in force";
  EXPECT_EQ(jsonThen, json);
  EXPECT_NE(json.find(R"("mean":10.025,)"), std::string::npos) << json;
  EXPECT_EQ(csvThen, csv);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->SameLimits(*t));
}

}  // namespace
}  // namespace movra::gauge
