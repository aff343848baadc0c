// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLink on a real tty (a pseudo-terminal): opening, refusals and their
// diagnostics, exclusive use, the settle pause, byte-wise reads, writes.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <iomanip>

#include <fstream>
#include <thread>

#include "eventually.h"
#include "pty_fixture.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "uucp_lock.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::Pty;

// Opens links on pseudo-terminals and looks at them from the other side: through the fixture's own
// descriptor, the lock file and the text printed to stdout. The preset and refusal tests cover
// what the constructor accepts; the HeldPort tests act as another program by lock file, exclusive
// flag or both. The last tests cover the settle pause, reads, writes and a port that goes away.
// Links live in inner scopes or lambdas where a test depends on the port being released. Most
// links pass this zero pause to avoid the default wait of two seconds.
constexpr auto kNoSettle = 0ms;

// Runs the callable at once, in the constructor, and keeps what it printed to stdout.
struct Captured {
  std::string out;
  template <class F>
  explicit Captured(F&& f) {
    // Google Test allows one stdout capture at a time, so a Captured must not be made inside
    // another one's callable.
    testing::internal::CaptureStdout();
    f();
    out = testing::internal::GetCapturedStdout();
  }
};

struct PresetCase {
  std::uint32_t baud;
  // Stop bits 2 means two and 0 means one, as the cstopb column shows.
  std::uint8_t parity, stopBits;
  speed_t speed;
  bool cstopb, parodd;
};

std::string PresetName(const testing::TestParamInfo<PresetCase>& info) {
  static const char* const names[] = {"none_2stop", "odd_1stop", "even_1stop"};
  // The parity doubles as index into the names, so it must stay within 0 to 2. The second preset
  // becomes "19200_odd_1stop".
  return std::to_string(info.param.baud) + "_" + names[info.param.parity];
}

class LinkPresets : public testing::TestWithParam<PresetCase> {};

TEST_P(LinkPresets, OpensRawWithTheGivenRateParityAndStopBits) {
  const PresetCase& c = GetParam();
  Pty pty;
  SerialLink link(pty.path, c.baud, c.parity, c.stopBits, kNoSettle);
  ASSERT_TRUE(link.Ready());
  EXPECT_EQ(link.status(), LinkStatus::Ready);
  // Read through the fixture, so these are the settings the tty really has and not what the link
  // believes.
  const termios tio = pty.settings();
  EXPECT_EQ(cfgetospeed(&tio), c.speed);
  EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.cstopb);
  EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.parodd);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // Any of these would damage binary frames. With ISIG, for example, the byte 0x03, the function
  // code of a read, would be taken as Ctrl-C.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // With software flow control on, the bytes 0x11 and 0x13 would be swallowed as start and stop
  // signs.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, LinkPresets,
                         testing::Values(PresetCase{38400, 0, 2, B38400, true, false},
                                         PresetCase{19200, 1, 0, B19200, false, true},
                                         PresetCase{9600, 2, 0, B9600, false, false}),
                         PresetName);

TEST_P(LinkPresets, OpensAgainAndAgain) {
  // glibc fails tcsetattr once the pty has dropped PARENB before: the second
  // open of odd or even parity must not count that as a refusal.
  const PresetCase& c = GetParam();
  Pty pty;
  // Each turn destroys its link before the next opens, so the same pty meets the same settings
  // three times.
  for (int open = 0; open < 3; ++open) {
    SerialLink link(pty.path, c.baud, c.parity, c.stopBits, kNoSettle);
    EXPECT_TRUE(link.Ready()) << "open " << open;
  }
}

TEST(SerialLink, RefusedSettingsLeaveTheLinkNotReadyAndFreeThePortOnDestruction) {
  struct Case {
    std::uint32_t baud;
    std::uint8_t parity, stopBits;
  };
  Pty pty;
  // Each row has one value out of range: two rates, a parity of 3, then stop bits of 1 and 5.
  for (const Case c : {Case{4800, 0, 2}, Case{115200, 0, 2}, Case{38400, 3, 2}, Case{38400, 0, 1},
                       Case{38400, 0, 5}}) {
    Captured captured([&] {
      SerialLink refused(pty.path, c.baud, c.parity, c.stopBits, kNoSettle);
      EXPECT_FALSE(refused.Ready());
      EXPECT_EQ(refused.status(), LinkStatus::SettingsRefused);
    });
    EXPECT_EQ(captured.out, "ALERT: could not set Serial port parameters\n");
    // The refused link ended with the lambda, so this open fails if its destructor left the port
    // held.
    SerialLink next(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_TRUE(next.Ready()) << "port still held after a refused link";
  }
}

TEST(SerialLink, OpenFailuresPrintTheirDiagnostics) {
  struct Case {
    std::string name;
    std::string printed;
    LinkStatus status;
  };
  // The process id keeps test runs at the same time from sharing the file.
  const std::string file = testing::TempDir() + "not-a-tty-" + std::to_string(::getpid());
  // The temporary stream closes at the end of the statement, so the text is in the file before any
  // link opens it.
  std::ofstream(file) << "keep";
  // Two names that cannot be opened and two that open but are no terminal. The empty name leaves
  // two spaces in its message, with nothing between them.
  for (const Case& c : {Case{"ttyNOSUCH9", "ERROR: Handle was not attached. Reason: ttyNOSUCH9 not available\n",
                             LinkStatus::NotFound},
                        Case{"", "ERROR: Handle was not attached. Reason:  not available\n", LinkStatus::NotFound},
                        Case{"/dev/null", "failed to get current serial parameters", LinkStatus::NotATty},
                        Case{file, "failed to get current serial parameters", LinkStatus::NotATty}}) {
    Captured captured([&] {
      const auto start = Clock::now();
      SerialLink link(c.name, 38400, 0, 2);  // the real settle pause: it must not be taken
      EXPECT_FALSE(link.Ready());
      EXPECT_EQ(link.status(), c.status);
      EXPECT_LT(Clock::now() - start, 1000ms);
      // Not ready: never written to (the file keeps its text) nor read from.
      const std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
      EXPECT_FALSE(link.WriteFrame(frame));
      // Failed, not TimedOut: a caller can tell a link that will never deliver from a quiet one.
      EXPECT_EQ(link.WaitReadable(Clock::now() + 10ms), InputWait::Failed);
    });
    EXPECT_EQ(captured.out, c.printed);
  }
  std::ifstream in(file);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "keep");
  std::filesystem::remove(file);
}

TEST(SerialLink, ASecondLinkOnTheSamePortIsRefused) {
  Pty pty;
  SerialLink first(pty.path, 38400, 0, 2, kNoSettle);
  ASSERT_TRUE(first.Ready());
  Captured captured([&] {
    SerialLink second(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_FALSE(second.Ready());
    EXPECT_EQ(second.status(), LinkStatus::Busy);
  });
  EXPECT_EQ(captured.out, "ERROR!!!");
}

// Another program's hold on a port, as Linux can tell it.
class HeldPort : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.path.empty());
    // Built with the same functions the lock class offers, so the test's file lies where the link
    // looks for one.
    lock = UucpLock::LockDirectory() + "/" + UucpLock::LockName(pty.path);
    ASSERT_FALSE(std::filesystem::exists(lock)) << lock << " is someone else's";
    }
  void TearDown() override {
    // The guard matters: kill with -1 would signal every process the user may signal. -1 is the
    // value while there is no child, and also what a failed fork returns.
    if (owner > 0) {
      ::kill(owner, SIGKILL);
      ::waitpid(owner, nullptr, 0);
    }
    // A file that is already gone is no error here, so tests whose link removed the lock end the
    // same way.
    std::filesystem::remove(lock);
  }
  // Ten columns, padded with spaces on the left, then a newline: process 4321 is written as six
  // spaces and 4321. It replaces any earlier content.
  void WriteLock(pid_t pid) { std::ofstream(lock) << std::setw(10) << pid << "\n"; }
  std::string lockContent() {
    std::ifstream in(lock);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  Pty pty;
  std::string lock;
  pid_t owner = -1;
};

TEST_F(HeldPort, ALockFileOfALiveProcessIsRefusedAsBusy) {
  // The child does nothing but stay alive, so that the lock names a running process; TearDown ends
  // it.
  owner = ::fork();
  if (owner == 0) {
    ::pause();
    ::_exit(0);
  }
  WriteLock(owner);
  Captured captured([&] {
    SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_FALSE(link.Ready());
    EXPECT_EQ(link.status(), LinkStatus::Busy);
  });
  EXPECT_EQ(captured.out, "ERROR!!!");
  EXPECT_NE(lockContent().find(std::to_string(owner)), std::string::npos) << "another's lock is left alone";
}

TEST_F(HeldPort, AStaleLockIsTakenWhileTheLinkLastsAndRemovedAfter) {
  // _exit leaves without running the parent's exit handlers or flushing its copied buffers. The
  // parent must also wait for the child, since an ended child that was not waited for still counts
  // as an existing process.
  owner = ::fork();
  if (owner == 0) ::_exit(0);
  ::waitpid(owner, nullptr, 0);  // the owner is gone
  WriteLock(owner);
  // The number is free for reuse now, and TearDown must not signal whoever gets it next.
  owner = -1;
  {
    SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_TRUE(link.Ready());
    char mine[16];
    // The stale process id has been replaced by this process's own, in the same ten-column form.
    std::snprintf(mine, sizeof mine, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(lockContent(), mine);
  }
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(HeldPort, AnotherHoldersExclusiveFlagIsRefusedAsBusy) {
  // Root may open a tty that is in exclusive use; the flag is read back.
  ASSERT_EQ(::ioctl(pty.slave, TIOCEXCL), 0);
  // No lock file exists here, so the flag alone has to lead to the refusal.
  Captured captured([&] {
    SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_FALSE(link.Ready());
    EXPECT_EQ(link.status(), LinkStatus::Busy);
  });
  EXPECT_EQ(captured.out, "ERROR!!!");
  ::ioctl(pty.slave, TIOCNXCL);
  // With the flag cleared the same port opens, so the refusal came from the flag and left nothing
  // behind.
  SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
  EXPECT_TRUE(link.Ready());
}

TEST_F(HeldPort, AnExclusiveFlagThatOutlivedItsProcessIsSaidWithWhatToDo) {
  // A program killed by SIGKILL: its lock names it, its flag stays on the
  // pseudo-terminal while the other end (here the fixture's) stays open.
  ASSERT_EQ(::ioctl(pty.slave, TIOCEXCL), 0);
  // Kept out of owner, because this child is already waited for and must not be signalled in
  // TearDown.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  WriteLock(ended);
  Captured captured([&] {
    SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
    EXPECT_FALSE(link.Ready());
    EXPECT_EQ(link.status(), LinkStatus::ExclusiveLeftOver);
  });
  // The explanation names the device, the lock file and the ended process, and comes ahead of the
  // usual busy text, which stays as it is.
  EXPECT_EQ(captured.out, "the exclusive flag of " + pty.path + " is set, but its lock file " + lock +
                              " names process " + std::to_string(ended) +
                              ", which has ended: the flag outlived it; end the program at the port's other end (a "
                              "pseudo-terminal's) or unplug the adapter to clear it\nERROR!!!");
  EXPECT_NE(std::string(LinkStatusName(LinkStatus::ExclusiveLeftOver)).find("has ended"), std::string::npos);
  // A live holder's flag stays plain busy.
  owner = ::fork();
  if (owner == 0) {
    ::pause();
    ::_exit(0);
  }
  // The flag is still set; only the process named in the lock changes from an ended one to a live
  // one, and that alone turns the status back to Busy.
  WriteLock(owner);
  {
    // The link is a temporary and ends with this statement.
    Captured busy([&] { EXPECT_EQ(SerialLink(pty.path, 38400, 0, 2, kNoSettle).status(), LinkStatus::Busy); });
    EXPECT_EQ(busy.out, "ERROR!!!");
  }
  ::ioctl(pty.slave, TIOCNXCL);
}

TEST(SerialLink, ExclusiveUseEndsWithTheLink) {
  // Root passes TIOCEXCL, so read the flag itself: it belongs to the tty and
  // would otherwise refuse a normal user's next link while anyone else (here
  // the fixture) holds the device open.
  Pty pty;
  // Starts at a value the flag cannot have, so that the 1 and the 0 below must come from the
  // ioctl.
  int exclusive = -1;
  {
    SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
    ASSERT_TRUE(link.Ready());
    ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
  }
  ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  {
    // The rate is refused only after the port was opened, so this path has to undo the exclusive
    // use as well.
    SerialLink refused(pty.path, 4800, 0, 2, kNoSettle);
    EXPECT_FALSE(refused.Ready());
  }
  ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "a link whose settings were refused releases it too";
}

TEST(SerialLink, TheSettlePauseIsTwoSecondsAndKeepsWhatArrivesMeanwhile) {
  Pty pty;
  // Sends halfway through the pause, while the constructor below is still waiting.
  std::thread early([&] {
    std::this_thread::sleep_for(1000ms);
    pty.Send({0x42});
  });
  const auto start = Clock::now();
  // Leaves out the last argument to get the default pause.
  SerialLink link(pty.path, 38400, 0, 2);
  const auto took = Clock::now() - start;
  // Joined ahead of the checks: an ASSERT that fails returns from the test, and destroying a
  // thread not yet joined ends the program.
  early.join();
  EXPECT_GE(took, 2000ms);
  EXPECT_LT(took, 3000ms);
  std::uint8_t byte = 0;
  // The byte is still there, so the link does not empty the input after its pause.
  ASSERT_EQ(link.WaitReadable(Clock::now() + 100ms), InputWait::Readable);
  EXPECT_EQ(link.ReadByte(&byte), 1);
  EXPECT_EQ(byte, 0x42);
}

TEST(SerialLink, ReadByteTakesOneWaitingByteAndNeverWaits) {
  Pty pty;
  SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
  ASSERT_TRUE(link.Ready());

  // A marker value: a read that finds nothing must leave the caller's byte alone.
  std::uint8_t byte = 0xEE;
  auto start = Clock::now();
  EXPECT_EQ(link.ReadByte(&byte), 0);
  EXPECT_EQ(byte, 0xEE);
  EXPECT_LT(Clock::now() - start, 100ms);
  EXPECT_EQ(link.WaitReadable(Clock::now() + 50ms), InputWait::TimedOut);

  // The pty hands bytes on in its own time: the test waits until all five
  // are in the tty's queue (the fixture's descriptor sees the same queue).
  pty.Send({1, 2, 3, 4, 5});
  ASSERT_TRUE(test::Eventually([&] { return pty.queued() == 5; }));
  // One call takes one byte, in order of arrival, and leaves the rest for the next calls.
  for (std::uint8_t expected = 1; expected <= 5; ++expected) {
    ASSERT_EQ(link.ReadByte(&byte), 1);
    EXPECT_EQ(byte, expected);
  }
  EXPECT_EQ(link.ReadByte(&byte), 0);

  pty.Send({9, 9});
  ASSERT_TRUE(test::Eventually([&] { return pty.queued() == 2; }));
  link.DiscardInput();
  EXPECT_EQ(link.ReadByte(&byte), 0);
  // The tty's own queue is empty too, so the bytes were dropped there and not just hidden by the
  // link.
  EXPECT_EQ(pty.queued(), 0);
}

TEST(SerialLink, WriteFrameSendsAllEightBytes) {
  Pty pty;
  SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
  // A Modbus request to address 1 to read two registers from 0; the last two bytes are its CRC,
  // low byte first.
  const std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  ASSERT_TRUE(link.WriteFrame(frame));
  // Compares the whole of what arrived, so an added or altered byte fails as well as a missing
  // one.
  EXPECT_EQ(pty.Receive(100ms), std::vector<std::uint8_t>(frame, frame + 8));
}

TEST(SerialLink, APulledPortGivesNoReadingAndNoFloodOfDiagnostics) {
  Pty pty;
  SerialLink link(pty.path, 38400, 0, 2, kNoSettle);
  ASSERT_TRUE(link.Ready());
  pty.HangUp();
  Captured captured([&] {
    // Several reads in a row, as a polling loop would make them on a port that is gone.
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      const ReadResult r = ReadDisplacement(link, 1, 0.001, 1.0, 0.0);
      EXPECT_NE(r.outcome, ReadOutcome::Reading);
      EXPECT_EQ(r.value, kTimeoutMarker);
      // Even with the port gone a read takes its full 200 ms, so a caller that keeps reading does
      // not spin.
      EXPECT_GE(Clock::now() - start, 200ms);
    }
  });
  std::size_t lines = 0;
  // Adds one per newline; three reads may print one line each at the most.
  for (char ch : captured.out) lines += ch == '\n';
  EXPECT_LE(lines, 3u) << captured.out;
}

}  // namespace
}  // namespace movra
