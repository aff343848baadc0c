// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 link through a wine COM port onto movra-sim's pty (see
// with_com_port): the presets reach the line, the 200 ms wait, and the open
// failures with their statuses and diagnostics.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "diagnostics.h"
#include "port_presence.h"
#include "sensor_transactions.h"
#include "serial_link.h"

namespace movra {
namespace {

using namespace std::chrono_literals;

constexpr auto kNoSettle = 0ms;
// movra-sim --fixed 1249555: the answer's count bytes are 0x13 0x11 0x13,
// XOFF and XON, which a port with software flow control would swallow.
constexpr double kServed = 1249.555;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The link's diagnostics of one scope.
struct DiagnosticLog {
  std::string text;
  DiagnosticLog() {
    SetDiagnosticHandler([this](std::string_view t) { text += t; });
  }
  ~DiagnosticLog() { SetDiagnosticHandler({}); }
};

double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 100e-9;
}

class SensorPort : public testing::Test {
 protected:
  void SetUp() override {
    m_port = Env("MOVRA_COM");
    ASSERT_FALSE(m_port.empty()) << "run through with_com_port";
  }
  std::string m_port;
};

// The operator's presets: baud code = position, parity code = position.
struct Preset {
  std::uint8_t baudCode, parityCode;
};
constexpr std::uint32_t kBaud[] = {9600, 19200, 38400};
constexpr std::uint8_t kParity[] = {0, 1, 2};    // none, odd, even
constexpr std::uint8_t kStopBits[] = {2, 0, 0};  // two, one, one

std::unique_ptr<SerialLink> LinkAt(const std::string& port, Preset p) {
  return std::make_unique<SerialLink>(port, kBaud[p.baudCode], kParity[p.parityCode], kStopBits[p.parityCode],
                                       kNoSettle);
}

std::string PresetName(const testing::TestParamInfo<Preset>& info) {
  static const char* const names[] = {"none_2stop", "odd_1stop", "even_1stop"};
  return std::to_string(kBaud[info.param.baudCode]) + "_" + names[info.param.parityCode];
}

class LinePresets : public SensorPort, public testing::WithParamInterface<Preset> {};

// The simulated sensor answers only when the line's rate, stop bits and
// odd/even flag as the pty holds them match its own preset, as the real
// sensor does: the DCB the link builds is what reaches the line.
TEST_P(LinePresets, TheSensorOnThatPresetAnswersAndNoOtherPresetReachesIt) {
  const Preset target = GetParam();
  {
    // Move the sensor from its own 38400, none + 2 stop bits to the
    // target, parity first, as the window's commands do.
    Preset at{2, 0};
    if (target.parityCode != at.parityCode) {
      auto link = LinkAt(m_port, at);
      ASSERT_TRUE(link->Ready());
      ASSERT_TRUE(WriteParityCode(*link, 1, target.parityCode));
      at.parityCode = target.parityCode;
    }
    if (target.baudCode != at.baudCode) {
      auto link = LinkAt(m_port, at);
      ASSERT_TRUE(link->Ready());
      ASSERT_TRUE(WriteBaudCode(*link, 1, target.baudCode));
    }
  }

  auto link = LinkAt(m_port, target);
  ASSERT_TRUE(link->Ready()) << LinkStatusName(link->status());
  for (int i = 0; i < 3; ++i) {
    const ReadResult r = ReadDisplacement(*link, 1, 0.001, 1.0, 0.0);
    ASSERT_EQ(r.outcome, ReadOutcome::Reading);
    EXPECT_DOUBLE_EQ(r.value, kServed);
  }
  link.reset();

  for (std::uint8_t other = 0; other < 3; ++other) {
    if (other == target.parityCode) continue;
    auto wrong = LinkAt(m_port, {target.baudCode, other});
    ASSERT_TRUE(wrong->Ready());
    EXPECT_EQ(ReadDisplacement(*wrong, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::TimedOut)
        << "parity code " << int(other) << " reached a sensor on " << int(target.parityCode);
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, LinePresets,
                         testing::Values(Preset{2, 0}, Preset{2, 1}, Preset{2, 2}, Preset{1, 0}, Preset{1, 1},
                                         Preset{1, 2}, Preset{0, 0}, Preset{0, 1}, Preset{0, 2}),
                         PresetName);

TEST_F(SensorPort, ASilentSensorGivesTheMarkerAfter200MsAndTheWaitSleeps) {
  SerialLink link(m_port, 38400, 0, 2, kNoSettle);
  ASSERT_TRUE(link.Ready());
  for (int i = 0; i < 3; ++i) {
    const double cpuBefore = ThreadCpuSeconds();
    const auto start = Clock::now();
    // The sensor has address 1: a request to 7 goes unanswered.
    const ReadResult r = ReadDisplacement(link, 7, 0.001, 1.0, 0.0);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.outcome, ReadOutcome::TimedOut);
    EXPECT_EQ(r.value, kTimeoutMarker);
    EXPECT_GE(took, kReadAnswerLimit);
    EXPECT_LT(took, 1000ms);
    // A wait that spun would cost about the whole 200 ms.
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.05);
  }
  // The wait on its own, with nothing asked.
  const auto start = Clock::now();
  EXPECT_EQ(link.WaitReadable(start + 150ms), InputWait::TimedOut);
  EXPECT_GE(Clock::now() - start, 150ms);
  // And a reading right after: the time-outs do not stick.
  EXPECT_EQ(ReadDisplacement(link, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::Reading);
}

struct OpenCase {
  const char* label;
  std::string name;
  LinkStatus status;
  std::string diagnostic;
};

// The names a Windows user may type or copy from a tool's output.
TEST(PortNames, EachOpensThroughItsDevicePath) {
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {
      {"COM3", "\\\\.\\COM3"},
      {"COM9:", "\\\\.\\COM9"},  // the DOS device form, as `mode` prints it
      {"COM10:", "\\\\.\\COM10"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},  // already a device path
      {"\\\\.\\COM3:", "\\\\.\\COM3"},
      {"COM9::", "\\\\.\\COM9:"},  // one colon only: COM9: is no port name
  };
  for (const auto& c : cases) EXPECT_EQ(DevicePath(c.typed), c.path) << c.typed;
}

TEST_F(SensorPort, ANameWithTheTrailingColonOpensThatPort) {
  SerialLink link(m_port + ":", 38400, 0, 2, kNoSettle);
  ASSERT_TRUE(link.Ready()) << LinkStatusName(link.status());
  const ReadResult r = ReadDisplacement(link, 1, 0.001, 1.0, 0.0);
  ASSERT_EQ(r.outcome, ReadOutcome::Reading);
  EXPECT_DOUBLE_EQ(r.value, kServed);
}

TEST(OpenFailures, StatusAndDiagnosticSayWhy) {
  const std::string gone = Env("MOVRA_COM_GONE"), file = Env("MOVRA_COM_FILE"), folder = Env("MOVRA_COM_DIR");
  ASSERT_FALSE(gone.empty() || file.empty() || folder.empty()) << "run through with_com_port";
  const std::string notAvailable = "ERROR: Handle was not attached. Reason: %s not available\n";
  const auto missing = [&](const std::string& name) {
    std::string text = notAvailable;
    return text.replace(text.find("%s"), 2, name);
  };
  const OpenCase cases[] = {
      {"no such device", "MOVRA-NO-SUCH-PORT", LinkStatus::NotFound, missing("MOVRA-NO-SUCH-PORT")},
      {"empty name", "", LinkStatus::NotFound, missing("")},
      {"adapter unplugged", gone, LinkStatus::NotFound, missing(gone)},
      // ERROR_ACCESS_DENIED, the code Windows gives for a port another
      // program has open; wine gives it for a folder.
      {"access denied", folder, LinkStatus::Busy, "ERROR!!!"},
      {"a plain file", file, LinkStatus::NotATty, "failed to get current serial parameters"},
      {"the null device", "NUL", LinkStatus::NotATty, "failed to get current serial parameters"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    DiagnosticLog log;
    SerialLink link(c.name, 38400, 0, 2, kNoSettle);
    EXPECT_FALSE(link.Ready());
    EXPECT_EQ(link.status(), c.status);
    EXPECT_EQ(log.text, c.diagnostic);
    const std::uint8_t frame[8] = {1, 3, 0, 0, 0, 2, 0xC4, 0x0B};
    EXPECT_FALSE(link.WriteFrame(frame));
    EXPECT_EQ(link.WaitReadable(Clock::now() + 10ms), InputWait::Failed);
  }
}

TEST(OpenFailures, ADeviceHeldByAnotherHandleIsBusy) {
  // Wine keeps no COM port on a pty to one handle (both opens succeed);
  // it does for a file, where the second open fails with
  // ERROR_SHARING_VIOLATION.
  const std::string file = Env("MOVRA_COM_FILE");
  ASSERT_FALSE(file.empty()) << "run through with_com_port";
  const std::wstring path = L"\\\\.\\" + std::wstring(file.begin(), file.end());
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    DiagnosticLog log;
    SerialLink link(file, 38400, 0, 2, kNoSettle);
    EXPECT_EQ(link.status(), LinkStatus::Busy);
    EXPECT_EQ(log.text, "ERROR!!!");
  }
  CloseHandle(holder);
}

TEST_F(SensorPort, SettingsOutsideThePresetsAreRefused) {
  struct Case {
    std::uint32_t baud;
    std::uint8_t parity, stopBits;
  };
  for (const Case c : {Case{4800, 0, 2}, Case{38400, 3, 2}, Case{38400, 0, 1}}) {
    DiagnosticLog log;
    SerialLink link(m_port, c.baud, c.parity, c.stopBits, kNoSettle);
    EXPECT_EQ(link.status(), LinkStatus::SettingsRefused) << c.baud << " " << int(c.parity) << int(c.stopBits);
    EXPECT_EQ(log.text, "ALERT: could not set Serial port parameters\n");
  }
}

}  // namespace
}  // namespace movra
