// SPDX-License-Identifier: GPL-3.0-or-later
// The UUCP lock file: what a lock's text says and when it is stale, two
// processes racing for one lock, and another user's stale lock. Every test
// has a lock directory of its own (support/test_isolation.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "diagnostics.h"
#include "pty_fixture.h"
#include "serial_link.h"
#include "uucp_lock.h"

namespace movra {
namespace {

// The lock only names the device, which need not exist.
const std::string kDevice = "/dev/ttyMOVRATEST0";

std::string LockFile() { return UucpLock::LockDirectory() + "/" + UucpLock::LockName(kDevice); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Padded(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d", static_cast<int>(pid));
  return text;
}

std::string Binary(pid_t pid) {
  const int value = pid;
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A process that has ended, and one that runs until the test ends.
pid_t EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class LiveProcess {
 public:
  LiveProcess() : m_pid(::fork()) {
    if (m_pid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~LiveProcess() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid;
};

// Files the lock left in its directory besides the lock itself.
std::vector<std::string> Strays() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(UucpLock::LockDirectory())) {
    const std::string name = entry.path().filename().string();
    if (name != UucpLock::LockName(kDevice)) names.push_back(name);
  }
  return names;
}

TEST(UucpLock, TheDefaultDirectoryIsTheSystemsAndTestsHaveTheirOwn) {
  const std::string own = UucpLock::LockDirectory();
  EXPECT_NE(own, "/run/lock");
  EXPECT_TRUE(std::filesystem::is_directory(own)) << own;
  ::unsetenv("MOVRA_LOCK_DIR");
  const std::string system = UucpLock::LockDirectory();
  ::setenv("MOVRA_LOCK_DIR", own.c_str(), 1);
  EXPECT_EQ(system, std::filesystem::is_directory("/run/lock") ? "/run/lock" : "/var/lock");
}

struct LockCase {
  const char* name;
  std::function<std::string(pid_t live, pid_t ended)> text;
  bool old;  // written long before (kMakingTime), not a moment ago
  UucpLock::Result result;
};

std::string LockCaseName(const testing::TestParamInfo<LockCase>& info) { return info.param.name; }

class FoundLock : public testing::TestWithParam<LockCase> {};

TEST_P(FoundLock, IsTakenOnlyWhenStale) {
  const LockCase& c = GetParam();
  LiveProcess live;
  const std::string text = c.text(live.pid(), EndedProcess());
  std::ofstream(LockFile(), std::ios::binary) << text;
  if (c.old) {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, LockFile().c_str(), times, 0), 0);
  }
  {
    UucpLock lock;
    EXPECT_EQ(lock.Acquire(kDevice), c.result);
    if (c.result == UucpLock::Result::Taken) {
      EXPECT_EQ(Slurp(LockFile()), Padded(::getpid()) + "\n");
    } else {
      EXPECT_EQ(Slurp(LockFile()), text) << "another's lock is left as it is";
    }
  }
  EXPECT_EQ(std::filesystem::exists(LockFile()), c.result != UucpLock::Result::Taken)
      << "ours is removed at the end, another's kept";
  EXPECT_TRUE(Strays().empty()) << Strays().front();
}

using R = UucpLock::Result;
INSTANTIATE_TEST_SUITE_P(
    Texts, FoundLock,
    testing::Values(
        LockCase{"ascii_live", [](pid_t live, pid_t) { return Padded(live) + "\n"; }, false, R::HeldByOther},
        LockCase{"ascii_ended", [](pid_t, pid_t ended) { return Padded(ended) + "\n"; }, false, R::Taken},
        LockCase{"ascii_with_program_and_user_live",
                 [](pid_t live, pid_t) { return Padded(live) + " minicom root\n"; }, false, R::HeldByOther},
        LockCase{"ascii_with_program_and_user_ended",
                 [](pid_t, pid_t ended) { return Padded(ended) + " minicom root\n"; }, false, R::Taken},
        // Four bytes of text are text, not a binary pid: "  1\n" is pid 1.
        LockCase{"four_bytes_of_ascii", [](pid_t, pid_t) { return std::string("  1\n"); }, false, R::HeldByOther},
        LockCase{"binary_live", [](pid_t live, pid_t) { return Binary(live); }, false, R::HeldByOther},
        LockCase{"binary_ended", [](pid_t, pid_t ended) { return Binary(ended); }, false, R::Taken},
        // Created and not yet written, or its pid not yet all there.
        LockCase{"empty_being_made", [](pid_t, pid_t) { return std::string(); }, false, R::HeldByOther},
        LockCase{"blanks_being_made", [](pid_t, pid_t) { return std::string("     "); }, false, R::HeldByOther},
        LockCase{"digits_being_written", [](pid_t, pid_t ended) { return Padded(ended); }, false, R::HeldByOther},
        LockCase{"digits_without_line_feed_live", [](pid_t live, pid_t) { return Padded(live); }, false,
                 R::HeldByOther},
        LockCase{"no_process_named", [](pid_t, pid_t) { return std::string("hello\n"); }, false, R::HeldByOther},
        // Left so by a program that died while making it.
        LockCase{"empty_long_ago", [](pid_t, pid_t) { return std::string(); }, true, R::Taken},
        LockCase{"digits_cut_short_long_ago", [](pid_t, pid_t ended) { return Padded(ended); }, true, R::Taken},
        LockCase{"no_process_named_long_ago", [](pid_t, pid_t) { return std::string("         0\n"); }, true,
                 R::Taken},
        LockCase{"ascii_live_long_ago", [](pid_t live, pid_t) { return Padded(live) + "\n"; }, true,
                 R::HeldByOther}),
    LockCaseName);

TEST(UucpLock, OursIsWholeTheMomentItExistsAndASecondTakerIsRefused) {
  UucpLock first, second;
  ASSERT_EQ(first.Acquire(kDevice), UucpLock::Result::Taken);
  struct stat s {};
  ASSERT_EQ(::stat(LockFile().c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0644u) << "any user may read who holds the port";
  EXPECT_EQ(Slurp(LockFile()), Padded(::getpid()) + "\n");
  EXPECT_EQ(second.Acquire(kDevice), UucpLock::Result::HeldByOther);
  second.Release();
  EXPECT_TRUE(std::filesystem::exists(LockFile())) << "a refused taker removes nothing";
  first.Release();
  EXPECT_FALSE(std::filesystem::exists(LockFile()));
  EXPECT_EQ(second.Acquire(kDevice), UucpLock::Result::Taken);
  EXPECT_TRUE(Strays().empty());
}

TEST(UucpLock, WithoutAWritableDirectoryThereIsNoLock) {
  const std::string own = UucpLock::LockDirectory();
  ::setenv("MOVRA_LOCK_DIR", (own + "/missing").c_str(), 1);
  UucpLock lock;
  const UucpLock::Result result = lock.Acquire(kDevice);
  ::setenv("MOVRA_LOCK_DIR", own.c_str(), 1);
  EXPECT_EQ(result, UucpLock::Result::Unavailable);
}

// Two processes take and give back one lock as fast as they can. Half the
// time a holder leaves a stale lock behind instead (as a killed program
// does), so the two also race to remove the same stale lock. A count in
// shared memory sees whether both ever held it at once.
TEST(UucpLock, TwoProcessesRacingNeverHoldItAtOnce) {
  struct Shared {
    std::atomic<int> holders;
    std::atomic<int> overlaps;
    std::atomic<int> taken[2];
  };
  void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared{};
  constexpr int kTakes = 1000;
  const std::string stale = Padded(EndedProcess()) + "\n";
  const std::string staleFile = UucpLock::LockDirectory() + "/stale";

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  pid_t racers[2];
  for (int i = 0; i < 2; ++i) {
    racers[i] = ::fork();
    if (racers[i] != 0) continue;
    ::close(start[1]);
    char go;
    (void)::read(start[0], &go, 1);  // both start together
    const std::string mine = staleFile + std::to_string(i);
    for (int n = 0; n < 100 * kTakes && shared->taken[i] < kTakes; ++n) {
      UucpLock lock;
      if (lock.Acquire(kDevice) != UucpLock::Result::Taken) {
        ::sched_yield();
        continue;
      }
      if (shared->holders.fetch_add(1) != 0) ++shared->overlaps;
      ++shared->taken[i];
      ::sched_yield();
      --shared->holders;
      if (shared->taken[i] % 2) {
        // Our lock becomes a stale one in one step; Release then finds
        // it is not ours and leaves it.
        std::ofstream(mine, std::ios::binary) << stale;
        ::rename(mine.c_str(), LockFile().c_str());
      }
    }
    ::_exit(0);
  }
  ::close(start[0]);
  (void)::write(start[1], "gg", 2);
  ::close(start[1]);
  for (const pid_t racer : racers) {
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(shared->overlaps.load(), 0) << "taken " << shared->taken[0] << " and " << shared->taken[1] << " times";
  EXPECT_EQ(shared->taken[0].load(), kTakes);
  EXPECT_EQ(shared->taken[1].load(), kTakes);
  ::munmap(memory, sizeof(Shared));
  std::filesystem::remove(LockFile());
  EXPECT_TRUE(Strays().empty()) << Strays().front();
}

// As root, the test plays both users: root's stale lock in a sticky lock
// directory, and a normal user (nobody) who may not remove it.
TEST(UucpLock, AnotherUsersStaleLockIsNamedWithItsProcessAndLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be two users";
  test::Pty pty;
  ASSERT_FALSE(pty.path.empty());
  ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
  const std::string directory = UucpLock::LockDirectory();
  ASSERT_EQ(::chmod(directory.c_str(), 01777), 0);
  const std::string lockFile = directory + "/" + UucpLock::LockName(pty.path);
  const pid_t ended = EndedProcess();
  const std::string stale = Padded(ended) + "\n";
  std::ofstream(lockFile, std::ios::binary) << stale;

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t user = ::fork();
  if (user == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    int status;
    {
      SerialLink link(pty.path, 38400, 0, 2, std::chrono::milliseconds(0));
      status = static_cast<int>(link.status());
    }
    std::fflush(stdout);
    ::_exit(status);
  }
  ::close(out[1]);
  std::string printed;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(user, &status, 0), user);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(LinkStatus::StaleLock));
  EXPECT_EQ(printed, "stale lock file " + lockFile + ": process " + std::to_string(ended) +
                         " has ended, and this user may not remove the file; an administrator must remove it\n");
  EXPECT_EQ(Slurp(lockFile), stale);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) files += entry.exists();
  EXPECT_EQ(files, 1u) << "the user's own files are gone";
  EXPECT_STREQ(LinkStatusName(LinkStatus::StaleLock), "locked by a stale lock file that an administrator must remove");

  // Root may remove it, and takes it as any stale lock.
  SerialLink link(pty.path, 38400, 0, 2, std::chrono::milliseconds(0));
  EXPECT_TRUE(link.Ready());
  EXPECT_EQ(Slurp(lockFile), Padded(::getpid()) + "\n");
}

}  // namespace
}  // namespace movra
