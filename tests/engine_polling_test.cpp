// SPDX-License-Identifier: GPL-3.0-or-later
// The polling worker and the sensor commands, against the simulated sensor.
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine_fixture.h"
#include "temp_folder.h"
#include "modbus_frame.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The settings as the sensor's registers and the line know them.
constexpr BaudSetting k19200{19200, 0x01}, k38400{38400, 0x02};
constexpr ParitySetting kNone2{0, 2, 0x00}, kOdd1{1, 0, 0x01}, kEven1{2, 0, 0x02};
// A typed text that is no list item: code 0xFF, the line at 38400 or none + 2.
constexpr BaudSetting kBaudNoItem{38400, 0xFF};
constexpr ParitySetting kParityNoItem{0, 2, 0xFF};

class Polling : public test::EngineFixture {};

TEST_F(Polling, ReadingsReachTheSinkAndScrollThroughTheHistory) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(3));
  EXPECT_EQ(sink.texts()[0], "12.345000");
  sensor->SetFixedCount(-2000);
  const std::size_t seen = sink.count();
  ASSERT_TRUE(sink.WaitFor(seen + 2));
  const History h = sink.last();
  EXPECT_EQ(h[49], -2.0);
  EXPECT_EQ(h[48], -2.0);
  EXPECT_EQ(h[0], 0.0) << "the oldest slot still holds the start line";
  // Everything shown is what the sensor sent, once per reading.
  for (int i = 0; i < 49; ++i) EXPECT_TRUE(h[i] == 0.0 || h[i] == 12.345 || h[i] == -2.0);
  EXPECT_EQ(e.history(), h);
}

TEST_F(Polling, EveryReadingIsShownWhateverItsValue) {
  // -50 and below too: the marker is no reading (a poll without an answer,
  // ATimeoutLeavesDisplayAndHistoryAlone), never a value the sensor sent.
  struct Case {
    std::int32_t count;
    const char* calibration;  // kbVal.txt, or nullptr for none
    const char* shown;
  };
  for (const Case c : {Case{-49999, nullptr, "-49.999000"}, Case{-50000, nullptr, "-50.000000"},
                       Case{-60000, nullptr, "-60.000000"}, Case{-999000, nullptr, "-999.000000"},
                       Case{12345, "1,-70", "-57.655000"}}) {
    std::filesystem::remove(options.calibrationPath);
    if (c.calibration) std::ofstream(options.calibrationPath) << c.calibration;
    sensor->SetFixedCount(c.count);
    test::RecordingSink local;
    MonitorEngine e(&local, options);
    e.Connect(sensor->portPath(), k38400, kNone2, 1);
    ASSERT_TRUE(local.WaitFor(2)) << c.shown;
    EXPECT_EQ(local.texts()[0], c.shown);
    const double value = std::stod(c.shown);
    EXPECT_EQ(local.last()[kHistorySize - 1], value) << "charted";
    EXPECT_EQ(e.history()[kHistorySize - 1], value);
    EXPECT_FALSE(e.stale());
  }
}

TEST_F(Polling, ATimeoutLeavesDisplayAndHistoryAlone) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(2));
  sensor->SetFaults({.silent = true});
  std::this_thread::sleep_for(250ms);
  const std::size_t shown = sink.count();
  const History before = e.history();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(sink.count(), shown);
  EXPECT_EQ(e.history(), before);
  EXPECT_EQ(e.value(), kTimeoutMarker);
  EXPECT_GE(e.stats().timeouts, 2u);
  sensor->SetFaults({});
  EXPECT_TRUE(sink.WaitFor(shown + 1));
}

TEST_F(Polling, ZeroHoldsTheLinkForTheRealPauseAndPollingResumesAfter) {
  options.commandPause = 500ms;  // the product's pause, kept real here
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  sensor->SetFaults({.silent = true});  // the zero echo never comes either
  const std::size_t before = sink.count();
  const auto requestsBefore = sensor->requests().size();
  const auto start = Clock::now();
  e.Zero();
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 800ms);  // 500 ms pause + 300 ms answer wait
  EXPECT_LT(took, 1400ms);
  // The command had the line to itself: one zero request among the polls.
  const auto requests = sensor->requests();
  const auto zero = BuildRequest(1, 0x06, 0x0800, 0x0001);
  EXPECT_EQ(std::count(requests.begin() + static_cast<long>(requestsBefore), requests.end(),
                       Bytes(zero.begin(), zero.end())),
            1);
  EXPECT_LE(sink.count(), before + 1);
  sensor->SetFaults({});
  EXPECT_TRUE(sink.WaitFor(sink.count() + 2)) << "polling resumed";
}

TEST_F(Polling, EveryAnsweredPollIsFollowedByTheRealPause) {
  // The product's 50 ms: every answered poll is followed by it, so at
  // most 1000 / 50 polls a second.
  options.pollPause = 50ms;
  struct Case {
    std::int32_t count;
    bool shown;
  };
  for (const Case c : {Case{12345, true}, Case{-60000, true}}) {
    sensor->SetFixedCount(c.count);
    test::RecordingSink local;
    MonitorEngine e(&local, options);
    e.Connect(sensor->portPath(), k38400, kNone2, 1);
    ASSERT_TRUE(test::Eventually([&] { return e.stats().polls > 0; }));
    const auto before = e.stats().polls;
    std::this_thread::sleep_for(1000ms);
    const auto polls = e.stats().polls - before;
    EXPECT_LE(polls, 21u) << c.count;
    EXPECT_GE(polls, 5u) << c.count;  // not a pause of 200 ms, even on a busy machine
    EXPECT_EQ(local.count() > 0, c.shown) << c.count;
  }
}

TEST_F(Polling, ACommandGetsTheLinkAfterThePollInProgressOnABusyLine) {
  // A silent sensor: every poll waits its full 200 ms and the next follows
  // at once, so the worker always wants the link.
  // Counted in polls, not time: while a command waits for the link and
  // holds it, at most the poll in progress ends (a poll is counted at its
  // end; the next one after the command takes another 200 ms).
  MonitorEngine& e = connected();
  sensor->SetFaults({.silent = true});
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 5; ++i) {
    const auto before = e.stats().polls;
    EXPECT_EQ(e.Connect(sensor->portPath(), k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
    EXPECT_LE(e.stats().polls - before, 1u) << "attempt " << i;
  }
}

TEST_F(Polling, ReadOutsNeverWaitForTheLink) {
  // A change of baud holds the link through the new link's settle pause;
  // what the front ends read meanwhile must not wait for it.
  options.settlePause = 1000ms;
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  std::thread command([&] { e.ChangeBaud(k38400); });
  std::this_thread::sleep_for(options.commandPause + 200ms);
  const auto start = Clock::now();
  EXPECT_TRUE(e.linkReady() || e.linkStatus() == LinkStatus::NotFound);
  (void)e.stats();
  (void)e.history();
  // Waiting for the link would take the rest of the 1000 ms settle pause.
  EXPECT_LT(Clock::now() - start, 500ms);
  command.join();
  EXPECT_TRUE(e.linkReady());
}

class Commands : public test::EngineFixture {};

TEST_F(Commands, ConnectTakesTheAddressOrKeepsTheOneBefore) {
  struct Case {
    std::optional<std::uint8_t> given;
    std::uint8_t address;  // after the connect
  };
  MonitorEngine& e = Make();
  EXPECT_EQ(e.address(), 0) << "no address before the first connect";
  for (const Case c : {Case{std::nullopt, 0}, Case{255, 255}, Case{7, 7}, Case{std::nullopt, 7}, Case{1, 1}}) {
    const CommandResult r = e.Connect(sensor->portPath(), k38400, kNone2, c.given);
    EXPECT_EQ(r.messages, std::vector<std::string>{kMsgConnectSuccess});
    EXPECT_EQ(e.address(), c.address) << (c.given ? int(*c.given) : -1);
  }
  EXPECT_TRUE(e.connected());
}

TEST_F(Commands, PortFailedAndCommandsBeforeAConnectDoNothing) {
  // A port that can never open (a NUL in its name) and one that is there
  // but no tty give "port failed" and leave nothing to wait for; a name
  // that is not there yet waits for it (Watch tests that), and does
  // nothing else until it is there.
  const test::TempFolder folder;
  ASSERT_TRUE(folder.made());
  const std::string plainFile = folder.path() + "/plain";
  ASSERT_TRUE(std::ofstream(plainFile) << "x");
  struct Case {
    std::string port;
    bool waits;
  };
  for (const Case& c : {Case{std::string("tty\0USB0", 8), false}, Case{plainFile, false},
                        Case{folder.path() + "/ttyNOSUCH7", true}}) {
    MonitorEngine e(&sink, options);
    testing::internal::CaptureStdout();
    const CommandResult r = e.Connect(c.port, k38400, kNone2, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.messages, std::vector<std::string>{kMsgPortFailed}) << c.port;
    EXPECT_FALSE(e.connected()) << c.port;
    EXPECT_EQ(e.polling(), c.waits) << c.port;
    EXPECT_EQ(e.portLost(), c.waits) << c.port;
    EXPECT_TRUE(e.Zero().messages.empty());
    EXPECT_TRUE(e.ChangeBaud(k19200).messages.empty());
    EXPECT_FALSE(e.ChangeBaud(k19200).applied);
    EXPECT_FALSE(e.ChangeParity(kOdd1).applied);
    EXPECT_TRUE(e.ChangeAddress(0).messages.empty()) << "no message before a connect";
    EXPECT_FALSE(e.ToggleRecording().recording);
  }
  EXPECT_TRUE(sensor->requests().empty());
  EXPECT_EQ(sensor->baudCode(), 2);
  EXPECT_TRUE(sink.stale().empty()) << "no reading was current: nothing to mark";
  EXPECT_EQ(sink.count(), 0u);
}

TEST_F(Commands, ChangeBaudMovesSensorAndLinkAndReadingsGoOn) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  const CommandResult r = e.ChangeBaud(k19200);
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(e.baud(), 19200);
  // The sensor takes the new code after its answer, in its own time.
  EXPECT_TRUE(test::Eventually([&] { return sensor->baudCode() == 1; }));
  EXPECT_TRUE(sink.WaitFor(sink.count() + 2));

  // Nothing selected: code 0xFF (the sensor refuses it) and 38400 for the link.
  const CommandResult none = e.ChangeBaud(kBaudNoItem);
  EXPECT_TRUE(none.applied);
  EXPECT_EQ(e.baud(), 38400);
  const auto last = sensor->requests();
  const auto frame = BuildRequest(1, 0x06, 0x0201, 0x00FF);
  EXPECT_NE(std::find(last.begin(), last.end(), Bytes(frame.begin(), frame.end())), last.end());
  EXPECT_EQ(sensor->baudCode(), 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(sink.WaitFor(sink.count() + 1, 300ms)) << "sensor at 19200, link at 38400";
}

TEST_F(Commands, ChangeParityMovesSensorAndLinkAndReadingsGoOn) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  const CommandResult r = e.ChangeParity(kOdd1);
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(e.parity(), kOdd1);
  EXPECT_TRUE(test::Eventually([&] { return sensor->parityCode() == 1; }));
  EXPECT_TRUE(sink.WaitFor(sink.count() + 2));
  // And back with nothing selected: code 0xFF, link at none + two stop bits.
  e.ChangeParity(kEven1);
  EXPECT_TRUE(test::Eventually([&] { return sensor->parityCode() == 2; }));
  EXPECT_TRUE(sink.WaitFor(sink.count() + 2));
  const CommandResult none = e.ChangeParity(kParityNoItem);
  EXPECT_TRUE(none.applied);
  EXPECT_EQ(e.parity(), kParityNoItem);
  EXPECT_EQ(sensor->parityCode(), 2) << "0xFF is refused by the sensor";
}

TEST_F(Commands, ChangeAddressTakesOneTo254) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  for (const std::uint8_t bad : {0, 255}) {
    const CommandResult r = e.ChangeAddress(bad);
    EXPECT_EQ(r.messages, std::vector<std::string>{kMsgNewAddress}) << int(bad);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(e.address(), 1);
  }
  const CommandResult r = e.ChangeAddress(7);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(e.address(), 7);
  EXPECT_TRUE(test::Eventually([&] { return sensor->address() == 7; }));
  EXPECT_TRUE(sink.WaitFor(sink.count() + 2));
}

TEST_F(Commands, ReconnectToTheSamePortAndResolution) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(e.Connect(sensor->portPath(), k38400, kNone2, 1).messages, std::vector<std::string>{kMsgConnectSuccess});
  e.SetResolution(0.0001);
  EXPECT_EQ(e.resolution(), 0.0001);
  e.SetResolution(0);
  EXPECT_EQ(e.resolution(), 0.0001) << "no resolution of 0";
  const std::size_t n = sink.count();
  ASSERT_TRUE(sink.WaitFor(n + 2));
  EXPECT_EQ(sink.texts().back(), "1.234500");
}

TEST_F(Commands, ConnectReadsTheCalibrationFileEvenWhenThePortFails) {
  std::ofstream(options.calibrationPath) << "2.0,0.5";
  MonitorEngine& e = Make();
  testing::internal::CaptureStdout();
  e.Connect("ttyNOSUCH7", k38400, kNone2, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.gain(), 2.0);
  EXPECT_EQ(e.offset(), 0.5);
  e.Connect(sensor->portPath(), k38400, kNone2, 1);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.texts()[0], "25.190000");
}

TEST_F(Commands, StopEndsWithinItsPausePlusOnePass) {
  MonitorEngine& e = connected();
  ASSERT_TRUE(sink.WaitFor(1));
  const auto start = Clock::now();
  e.Stop();
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 900ms);
  e.Stop();  // a second stop returns at once
}

}  // namespace
}  // namespace movra
