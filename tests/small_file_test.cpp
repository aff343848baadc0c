// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of the operator's small files (calibration, credentials,
// CA, journal): the limit, what is no regular file, and the reasons a
// message gives. The Windows side's names and pipes:
// tests/win32/credentials_win32_test.cpp.
#include "small_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace movra {
namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

class SmallFileRead : public testing::Test {
 protected:
  // ctest runs each test in its own process, side by side.
  std::string path = testing::TempDir() + "movra-small-" + std::to_string(ProcessId());
  void Write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  void TearDown() override { std::remove(path.c_str()); }
};

// Bytes that differ from place to place, so that a cut or a repeat shows.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
  return bytes;
}

TEST_F(SmallFileRead, AFileUpToTheLimitIsReadWholeAndALargerOneIsRefused) {
  constexpr std::size_t kLimit = 5000;  // past one 4096-byte read
  struct Case {
    std::size_t size;
    SmallFileStatus status;
    const char* reason;
  };
  using S = SmallFileStatus;
  for (const Case& c : {Case{0, S::Read, ""}, Case{1, S::Read, ""}, Case{4096, S::Read, ""},
                        Case{kLimit, S::Read, ""}, Case{kLimit + 1, S::TooLarge, "larger than 5000 bytes"},
                        Case{3 * kLimit, S::TooLarge, "larger than 5000 bytes"}}) {
    const std::string bytes = Bytes(c.size);
    Write(bytes);
    const SmallFile file = ReadSmallFile(path, kLimit);
    EXPECT_EQ(file.status, c.status) << c.size;
    EXPECT_EQ(SmallFileReason(file), c.reason) << c.size;
    // What a caller that looks at the start only (the calibration file) gets.
    EXPECT_EQ(file.content, bytes.substr(0, kLimit)) << c.size;
  }
}

TEST_F(SmallFileRead, AMissingFileAndAFolderAreToldApart) {
  const SmallFile missing = ReadSmallFile(path + ".missing", 100);
  EXPECT_EQ(missing.status, SmallFileStatus::Missing);
  EXPECT_EQ(SmallFileReason(missing), std::strerror(ENOENT));
  const SmallFile folder = ReadSmallFile(testing::TempDir(), 100);
  EXPECT_EQ(folder.status, SmallFileStatus::NotRegular);
  EXPECT_EQ(SmallFileReason(folder), "not a regular file");
  EXPECT_TRUE(folder.content.empty());
}

#ifndef _WIN32
TEST_F(SmallFileRead, ItsModeIsTheFilesOwn) {
  Write("user=a\n");
  for (const mode_t mode : {0600, 0640, 0444}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const SmallFile file = ReadSmallFile(path, 100);
    EXPECT_EQ(file.status, SmallFileStatus::Read);
    EXPECT_EQ(file.mode, static_cast<unsigned>(mode));
  }
}

// A FIFO's open would wait for a writer for ever, so the read is made in a
// child that an alarm ends: a hang fails the test instead of stopping it.
SmallFileStatus StatusInAChild(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    ::_exit(static_cast<int>(ReadSmallFile(path, 100).status));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return SmallFileStatus::Read;  // the alarm: it waited
  return static_cast<SmallFileStatus>(WEXITSTATUS(status));
}

TEST_F(SmallFileRead, WhatIsNoRegularFileIsNeverReadNorWaitedFor) {
  const std::string fifo = path + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/null"), std::string("/dev/zero"), testing::TempDir()})
    EXPECT_EQ(StatusInAChild(name), SmallFileStatus::NotRegular) << name;
  ::unlink(fifo.c_str());
}

TEST_F(SmallFileRead, ANameUnderAFileIsTheSystemsRefusalWithItsWords) {
  Write("k");
  const SmallFile underAFile = ReadSmallFile(path + "/under-a-file", 100);
  EXPECT_EQ(underAFile.status, SmallFileStatus::Failed);
  EXPECT_EQ(underAFile.systemError, ENOTDIR);
  EXPECT_EQ(SmallFileReason(underAFile), std::strerror(ENOTDIR));
}

TEST_F(SmallFileRead, AFileItMayNotReadIsRefusedWithTheSystemsWords) {
  Write("k");
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const SmallFile closed = ReadSmallFile(path, 100);
  EXPECT_EQ(closed.status, SmallFileStatus::Failed);
  EXPECT_EQ(SmallFileReason(closed), std::strerror(EACCES));
}
#endif  // the Windows side: tests/win32/credentials_win32_test.cpp

}  // namespace
}  // namespace movra
