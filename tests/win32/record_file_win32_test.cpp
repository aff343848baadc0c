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
    // Wine gives its process IDs out again soon: the counter makes the
    // name this run's own, whatever a killed run left.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    m_dir = std::wstring(temp) + L"movra-record-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(now.QuadPart) + L"\\";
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
  EXPECT_TRUE(file->Close(&error)) << error << ": FlushFileBuffers on the CRT's descriptor";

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

  // In a folder (given with its trailing backslash), a clash moves on to
  // the next name.
  auto next = RecordFile::CreateFor(Utf8(m_dir), 15234, &error);
  ASSERT_NE(next, nullptr) << error;
  EXPECT_EQ(next->path(), Utf8(m_dir) + "15234-1.csv");
  EXPECT_NE(Bytes(m_dir + L"15234.csv").find(",1.000000\r\n"), std::string::npos) << "the first is kept";
}

}  // namespace
}  // namespace movra
