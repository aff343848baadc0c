// SPDX-License-Identifier: GPL-3.0-or-later
// Record files through the Windows C runtime: exclusive creation, lines
// ending in exactly CR LF (no text-mode translation), UTF-8 names reaching
// the file system as the right wide names.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "record_file.h"

namespace movra {
namespace {

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}

// The file's bytes, read through the wide API.
std::string Bytes(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<not found>";
  std::string bytes(4096, '\0');
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

class RecordFiles : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_dir = std::wstring(temp) + L"movra-record-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), nullptr));
  }
  void TearDown() override {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((m_dir + L"*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((m_dir + found.cFileName).c_str());
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    RemoveDirectoryW(m_dir.c_str());
  }
  std::wstring m_dir;
};

TEST_F(RecordFiles, LinesEndInExactlyCrLfUnderAUtf8NameOfItsOwn) {
  // 测量 (measurement), ü and a Greek mu: none of them in every ANSI code page.
  const std::wstring name = L"\u6d4b\u91cf-\u00fc-\u03bc.csv";
  std::string error;
  auto file = RecordFile::CreateAt(Utf8(m_dir + name), &error);
  ASSERT_NE(file, nullptr) << error;
  const auto when = WallClock::now();
  ASSERT_TRUE(file->WriteLine(when, 12.5));
  ASSERT_TRUE(file->WriteLine(when, -999.0));
  file.reset();

  std::tm local{};
  ASSERT_TRUE(LocalTime(when, &local));
  EXPECT_EQ(Bytes(m_dir + name), FormatRecordLine(local, 12.5) + FormatRecordLine(local, -999.0));
  const std::string bytes = Bytes(m_dir + name);
  EXPECT_EQ(bytes.substr(bytes.size() - 14), ",-999.000000\r\n");
  // The name is the wide name itself, not its UTF-8 bytes read as ANSI.
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW((m_dir + L"*.csv").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), name);
  EXPECT_FALSE(FindNextFileW(h, &found)) << "a second file";
  FindClose(h);
}

TEST_F(RecordFiles, AnExistingFileIsNeverOpenedAgainNorCut) {
  const std::string path = Utf8(m_dir + L"15234.csv");
  auto first = RecordFile::CreateAt(path);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->WriteLine(WallClock::now(), 1.0));

  std::string error;
  EXPECT_EQ(RecordFile::CreateAt(path, &error), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(error, std::strerror(EEXIST));
  first.reset();
  EXPECT_EQ(RecordFile::CreateAt(path), nullptr);
  EXPECT_NE(Bytes(m_dir + L"15234.csv").find(",1.000000\r\n"), std::string::npos);

  // In a folder, a clash moves on to the next name: the names of a stretch
  // of time ahead are taken, and Create is called inside that stretch, so
  // it meets one whatever its millisecond. (Taking each name of the next
  // second as it comes is slower than the second itself under wine on a
  // loaded machine.) A try that misses its stretch is made again.
  std::unique_ptr<RecordFile> next;
  for (int attempt = 0; attempt < 5 && !next; ++attempt) {
    const std::int64_t from = ProcessElapsedMs() + 500, to = from + 300;
    for (std::int64_t ms = from; ms < to; ++ms)
      RecordFile::CreateAt(Utf8(m_dir) + std::to_string(ms) + ".csv");  // or taken by an earlier try
    if (ProcessElapsedMs() >= from) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(from + 20 - ProcessElapsedMs()));
    if (ProcessElapsedMs() >= to - 50) continue;
    next = RecordFile::Create(Utf8(m_dir), &error);
    ASSERT_NE(next, nullptr) << error;
  }
  ASSERT_NE(next, nullptr) << "no stretch of names taken in time";
  EXPECT_NE(next->path().find("-1.csv"), std::string::npos) << next->path();
}

}  // namespace
}  // namespace movra
