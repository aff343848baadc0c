// SPDX-License-Identifier: GPL-3.0-or-later
// SIGHUP, SIGTERM and SIGINT end the window as its close box does: the stop
// sequence runs, the record's last line is whole, the port is let go, and
// the program ends with status 0, not killed by the signal. Run as child
// processes on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "process.h"
#include "simulated_sensor.h"
#include "uucp_lock.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::Process;

const int kSignals[] = {SIGHUP, SIGTERM, SIGINT};

// The signals the process catches, from the kernel's own account.
bool Catches(pid_t pid, int signal) {
  std::istringstream status(Process::Slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

template <class Pred>
bool Within(std::chrono::milliseconds limit, Pred pred) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The exit status once p has ended, or -1 when it has not within the limit
// (it is killed then).
int WaitAtMost(Process& p, std::chrono::milliseconds limit) {
  const bool ended = Within(limit, [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  });
  if (!ended) p.Signal(SIGKILL);
  const int status = p.Wait();
  return ended ? status : -1;
}

void Offscreen() { ::setenv("QT_QPA_PLATFORM", "offscreen", 1); }

// A folder of the test's own, gone with it.
struct ScratchDirectory {
  explicit ScratchDirectory(const std::string& name) : path(std::filesystem::path(testing::TempDir()) / name) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// Takes away, when it goes, a lock file that the window (pid, once known)
// left for port: a test leaves nothing behind in the lock directory, even
// when it fails. Made before the Process, so that it goes after it.
struct LockLeftBehind {
  explicit LockLeftBehind(std::string port) : path(UucpLock::LockDirectory() + "/" + UucpLock::LockName(port)) {}
  ~LockLeftBehind() {
    if (pid > 0 && std::atoi(Process::Slurp(path).c_str()) == pid) std::filesystem::remove(path);
  }
  std::string path;
  pid_t pid = -1;
};

TEST(WindowStopSignals, EachEndsARecordingWindowAsItsCloseBoxDoes) {
  for (const int signal : kSignals) {
    const std::string name = strsignal(signal);
    const ScratchDirectory scratch("movra-ui-signal-" + std::to_string(::getpid()) + "-" + std::to_string(signal));
    const std::filesystem::path& dir = scratch.path;
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    sim::SimulatedSensor sensor(settings);
    ASSERT_TRUE(sensor.Start());
    // The test's own hold on the port keeps the tty open after the window
    // has gone, as another program would: a flag left set would show.
    const int held = ::open(sensor.portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);

    LockLeftBehind lock(sensor.portPath());
    Process window(MOVRA_SIGNAL_WINDOW_PATH, {sensor.portPath(), dir.string()}, {}, Offscreen);
    lock.pid = window.pid();
    auto record = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".csv") return entry.path();
      return std::filesystem::path();
    };
    ASSERT_TRUE(Within(15s, [&] {
      return window.out() == "recording\n" && Catches(window.pid(), signal) && !record().empty() &&
             Process::Slurp(record()).size() > 60;
    })) << name << ": " << window.err();
    window.Signal(signal);
    EXPECT_EQ(WaitAtMost(window, 10s), 0) << name << ": " << window.err();

    const std::string content = Process::Slurp(record());
    EXPECT_TRUE(content.ends_with("12.345000\r\n")) << name << ": " << content;
    EXPECT_FALSE(std::filesystem::exists(lock.path)) << name << ": " << lock.path;
    int exclusive = -1;
    ASSERT_EQ(::ioctl(held, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << name << ": the tty's exclusive flag is still set";
    ::close(held);
  }
}

// The program itself, through its own start-up: the hook is in place.
TEST(WindowStopSignals, TheProgramEndsOnThemWithStatusZero) {
  for (const int signal : kSignals) {
    Process movra(MOVRA_WINDOW_PATH, {}, testing::TempDir(), Offscreen);
    ASSERT_TRUE(Within(15s, [&] { return Catches(movra.pid(), signal); })) << strsignal(signal) << movra.err();
    movra.Signal(signal);
    EXPECT_EQ(WaitAtMost(movra, 10s), 0) << strsignal(signal) << ": " << movra.err();
  }
}

}  // namespace
}  // namespace movra
