// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's small files on Windows (this cross-build has no
// libmosquitto, so the publisher itself is not here): credentials and CA
// files under names beyond the ANSI code page, opened by their wide names,
// and only regular files read (link/base/small_file.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "credentials.h"
#include "small_file.h"

namespace movra::publish {
namespace {

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}

class SmallFiles : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_dir = std::wstring(temp) + L"movra-files-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), nullptr));
  }
  void TearDown() override {
    for (const std::wstring& name : m_made) {
      if (!DeleteFileW((m_dir + name).c_str())) RemoveDirectoryW((m_dir + name).c_str());
    }
    RemoveDirectoryW(m_dir.c_str());
  }
  // Written through the wide API, as a file the operator saved.
  std::string Write(const std::wstring& name, const std::string& bytes) {
    const HANDLE h = CreateFileW((m_dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    m_made.push_back(name);
    return Utf8(m_dir + name);
  }
  std::wstring m_dir;
  std::vector<std::wstring> m_made;
};

TEST_F(SmallFiles, CredentialsAndCaFilesUnderAnyNameAreRead) {
  // Chinese and Greek: no single ANSI code page holds both.
  const std::string credentials = Write(L"凭据-µ.cred", "user=gauge7\r\npassword=pa ss\r\n");
  Credentials c;
  std::string error;
  ASSERT_TRUE(LoadCredentialsFile(credentials, &c, &error)) << error;
  EXPECT_EQ(c.user, "gauge7");
  EXPECT_EQ(c.password, "pa ss");

  const std::string ca = Write(L"证书-λ.pem", "-----BEGIN CERTIFICATE-----\n");
  const SmallFile file = ReadSmallFile(ca, 1 << 20);
  ASSERT_EQ(file.status, SmallFileStatus::Read) << SmallFileReason(file);
  EXPECT_EQ(file.content, "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(file.mode, 0u);
}

TEST_F(SmallFiles, WhatIsNoFileOrTooLargeIsRefusedWithTheReason) {
  ASSERT_TRUE(CreateDirectoryW((m_dir + L"目录").c_str(), nullptr));
  m_made.push_back(L"目录");
  const std::string large = Write(L"large.pem", std::string(5000, 'x'));
  struct Case {
    std::string path;
    std::size_t limit;
    const char* says;
  };
  const Case cases[] = {
      {Utf8(m_dir + L"无此文件.pem"), 1 << 20, "No such file or directory"},
      {large, 4096, "larger than 4096 bytes"},
  };
  for (const Case& c : cases) {
    const SmallFile file = ReadSmallFile(c.path, c.limit);
    EXPECT_NE(file.status, SmallFileStatus::Read) << c.says;
    EXPECT_NE(SmallFileReason(file).find(c.says), std::string::npos) << SmallFileReason(file);
  }
  // A folder, a pipe with nobody writing and a device: never read.
  const std::wstring pipe = L"\\\\.\\pipe\\movra-files-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                         4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::wstring& name : {m_dir + L"目录", pipe, std::wstring(L"NUL")}) {
    const SmallFile file = ReadSmallFile(Utf8(name), 1 << 20);
    EXPECT_EQ(file.status, SmallFileStatus::NotRegular) << Utf8(name);
    EXPECT_EQ(SmallFileReason(file), "not a regular file") << Utf8(name);
  }
  CloseHandle(server);
  EXPECT_EQ(ReadSmallFile(large, 4999).status, SmallFileStatus::TooLarge) << "one byte over";
  EXPECT_EQ(ReadSmallFile(large, 5000).status, SmallFileStatus::Read);
}

}  // namespace
}  // namespace movra::publish
