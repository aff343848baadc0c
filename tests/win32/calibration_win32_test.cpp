// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration file through the Win32 API: a name outside the ANSI code
// page, and what is no file on a disk (a pipe, a device, a folder) is
// never read.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "calibration.h"
#include "utf8_win32.h"

namespace movra {
namespace {

class CalibrationFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Wine gives its process IDs out again soon: the counter makes the
    // name this run's own, whatever a killed run left.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    m_dir = std::wstring(temp) + L"movra-kb-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(now.QuadPart) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), nullptr));
  }
  void TearDown() override {
    if (!m_file.empty()) DeleteFileW(m_file.c_str());
    RemoveDirectoryW(m_dir.c_str());
  }
  void Write(const std::wstring& name, const std::string& text) {
    m_file = m_dir + name;
    const HANDLE h = CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
  }
  std::wstring m_dir, m_file;
};

TEST_F(CalibrationFiles, ANameOutsideTheAnsiCodePageIsRead) {
  // 校准 (calibration) and a Greek mu: in no single ANSI code page.
  Write(L"\u6821\u51c6-\u03bc.txt", "2,0.5");
  double k = 1.0, b = 0.0;
  EXPECT_EQ(ReadCalibrationFile(Utf8FromWide(m_file).c_str(), k, b), CalibrationRead::Read);
  EXPECT_EQ(k, 2.0);
  EXPECT_EQ(b, 0.5);
  EXPECT_EQ(ReadCalibrationFile(Utf8FromWide(m_dir + L"\u6821\u51c6-missing.txt").c_str(), k, b),
            CalibrationRead::Missing);
}

TEST_F(CalibrationFiles, APipeADeviceAndAFolderAreUnreadableAndNeverWaitedFor) {
  // A pipe with nobody writing: a read of it would wait for ever.
  const std::wstring pipe = L"\\\\.\\pipe\\movra-kb-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                         4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::wstring& path : {pipe, std::wstring(L"NUL"), m_dir}) {
    double k = 1.5, b = 0.5;
    EXPECT_EQ(ReadCalibrationFile(Utf8FromWide(path).c_str(), k, b), CalibrationRead::Unreadable)
        << Utf8FromWide(path);
    EXPECT_EQ(k, 1.5);
    EXPECT_EQ(b, 0.5);
  }
  CloseHandle(server);
}

}  // namespace
}  // namespace movra
