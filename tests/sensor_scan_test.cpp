// SPDX-License-Identifier: GPL-3.0-or-later
// The search for a sensor of unknown settings, over real ttys against the
// simulated sensor. A pty keeps the rate, PARODD and CSTOPB, so every preset
// of the table is told apart; it forces 8 data bits and drops PARENB.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

#include "line_settings.h"
#include "posix_speed.h"
#include "pty_fixture.h"
#include "sensor_scan.h"
#include "serial_link.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using sim::SimBusSensor;
using sim::SimFaults;
using sim::SimSettings;
using sim::SimulatedSensor;

// Checks the sensor search from the inside out: the order of tries as plain data, then a change of
// line settings on an open port, then whole scans over ptys. kLines is the number of rate and
// preset pairs, so a full scan makes kLines tries per address, and the expected counts build on
// that. The scan tests share LowAddresses, which keeps the address range short, and Sensor, which
// starts a simulated sensor. They compare the results per port with what that sensor says it
// received.
constexpr std::size_t kLines = std::size(kBaudRates) * std::size(kParityPresets);

// A tuple can be ordered, which std::set needs to find repeats.
std::tuple<int, int, int> Key(const ScanTry& t) { return {t.baudRow, t.presetRow, t.address}; }

// --- the order -------------------------------------------------------------

struct OrderCase {
  const char* name;
  ScanStart start;
};

class ScanOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(ScanOrderTest, TriesEveryLineAndAddressOnceTheLikelyFirst) {
  const ScanStart start = GetParam().start;
  const std::vector<ScanTry> order = ScanOrder(start);
  // The exact size, no repeat and no address 0 together leave no room for a missing try, as long
  // as rows and addresses stay in range. With three rates and three presets it is 9 * 255 = 2295.
  ASSERT_EQ(order.size(), kLines * 255);
  std::set<std::tuple<int, int, int>> seen;
  for (const ScanTry& t : order) {
    EXPECT_TRUE(seen.insert(Key(t)).second) << "tried twice: " << t.baudRow << "/" << t.presetRow << "/"
                                            << int(t.address);
    EXPECT_GE(t.address, 1);
  }

  // A row outside the table falls back to its default, each on its own: the start with rows -1 and
  // 7 must begin at the default rate and the default preset.
  const int baudRow = start.baudRow >= 0 && start.baudRow < 3 ? start.baudRow : kDefaultBaudRow;
  const int presetRow = start.presetRow >= 0 && start.presetRow < 3 ? start.presetRow : kDefaultPresetRow;
  // Address 0 stands for none given, and the order then begins at address 1.
  if (start.address >= 1) EXPECT_EQ(order.front(), (ScanTry{baudRow, presetRow, start.address}));
  else EXPECT_EQ(order.front(), (ScanTry{baudRow, presetRow, 1}));

  // The likely addresses at every line come before any other address.
  std::set<int> likely{1, 247};
  // The set merges repeats, which keeps the count right: start 37 with last address 9 gives four
  // likely addresses, while 247 given twice leaves just 1 and 247.
  if (start.address >= 1) likely.insert(start.address);
  if (start.lastAddress) likely.insert(*start.lastAddress);
  const std::size_t likelyTries = likely.size() * kLines;
  // Comparing the two truth values checks both ways: a likely address must not come late, nor any
  // other address early.
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(i < likelyTries, likely.count(order[i].address) == 1) << "try " << i;
  // Then the start's line at every other address, before any other line.
  const std::size_t startLineEnd = likelyTries + 255 - likely.size();
  for (std::size_t i = likelyTries; i < order.size(); ++i)
    EXPECT_EQ(i < startLineEnd, order[i].baudRow == baudRow && order[i].presetRow == presetRow) << "try " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ScanOrderTest,
    testing::Values(OrderCase{"Defaults", {kDefaultBaudRow, kDefaultPresetRow, 1, std::nullopt}},
                    OrderCase{"At9600OddAddress37LastConnect9", {0, 1, 37, 9}},
                    OrderCase{"NoAddressGiven", {1, 2, 0, std::nullopt}},
                    OrderCase{"RowsThatNameNoLine", {-1, 7, 247, 247}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanOrder, StopsAtTheHighestAddress) {
  ScanStart start;
  start.address = 9;  // above the highest: not tried
  start.highestAddress = 3;
  const std::vector<ScanTry> order = ScanOrder(start);
  // The limit also cuts the likely addresses: 247 and the start's 9 lie above 3, and only 1 to 3
  // remain at each line.
  EXPECT_EQ(order.size(), kLines * 3);
  for (const ScanTry& t : order) EXPECT_LE(t.address, 3);
}

// --- the link's line settings on an open port -------------------------------

TEST(SerialLinkLine, ChangesOnTheOpenPortAndDropsWhatCame) {
  test::Pty pty;
  ASSERT_FALSE(pty.path.empty());
  SerialLink link(pty.path, 38400, 0, 2, 0ms);
  ASSERT_TRUE(link.Ready());
  pty.Send({0x01, 0x02, 0x03});
  // Gives the three bytes time to reach the tty's queue, so that the change of settings has
  // something to drop.
  std::this_thread::sleep_for(20ms);
  // Parity 1 with stop bits 0 means odd parity and one stop bit, so PARODD has to be set and
  // CSTOPB, set by the 2 at opening, has to be cleared.
  ASSERT_TRUE(link.SetLineSettings(9600, 1, 0));
  const termios tio = pty.settings();
  speed_t b9600{};
  ASSERT_TRUE(PosixSpeedFor(9600, &b9600));
  EXPECT_EQ(::cfgetospeed(&tio), b9600);
  EXPECT_NE(tio.c_cflag & PARODD, 0u);
  EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
  std::uint8_t byte = 0;
  EXPECT_EQ(link.ReadByte(&byte), 0) << "bytes of the line before were kept";
  EXPECT_TRUE(link.Ready());
  // A refused change makes the link not ready, but it keeps the port: the next accepted setting
  // makes it ready again without a new open.
  EXPECT_FALSE(link.SetLineSettings(1234, 0, 2)) << "a rate of no row";
  EXPECT_FALSE(link.Ready());
  EXPECT_TRUE(link.SetLineSettings(19200, 0, 2));
  EXPECT_TRUE(link.Ready());
}

// --- scans against the simulated sensor ------------------------------------

ScanStart LowAddresses(std::uint8_t highest) {
  // Starts at the default line and address 1. Scans wait for an answer at each try, so a low
  // highest address keeps the tests short.
  ScanStart start;
  start.baudRow = kDefaultBaudRow;
  start.presetRow = kDefaultPresetRow;
  start.address = 1;
  start.highestAddress = highest;
  return start;
}

// The faults are set before Start, so they hold from the first request on. A sensor that does not
// start comes back as null, which callers must check before use.
std::unique_ptr<SimulatedSensor> Sensor(SimSettings settings, SimFaults faults = {}) {
  auto sensor = std::make_unique<SimulatedSensor>(std::move(settings));
  sensor->SetFaults(faults);
  if (!sensor->Start()) return nullptr;
  return sensor;
}

TEST(SensorScan, FindsTheFirstSensorWithItsLineAddressAndReading) {
  SimSettings settings;
  settings.address = 37;
  settings.baudCode = 0;    // 9600
  settings.parityCode = 1;  // odd, one stop bit
  // Counts are thousandths in the reading: -12345 has to come back as -12.345.
  settings.fixedCount = -12345;
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  ScanOptions options;
  options.start = LowAddresses(40);
  options.stopAtFirst = true;
  std::vector<FoundSensor> reported;
  // Collects what is reported through the callback, to compare with the returned results.
  options.found = [&](const FoundSensor& f) { reported.push_back(f); };
  ScanCancel cancel;
  const auto results = ScanPorts({sensor->portPath()}, options, cancel);
  ASSERT_EQ(results.size(), 1u);
  const PortScanResult& r = results[0];
  EXPECT_EQ(r.end, PortScanEnd::Scanned);
  ASSERT_EQ(r.found.size(), 1u);
  EXPECT_EQ(r.found[0].port, sensor->portPath());
  EXPECT_EQ(r.found[0].baudRow, BaudRowOf(9600));
  EXPECT_EQ(r.found[0].presetRow, 1);
  EXPECT_EQ(r.found[0].address, 37);
  EXPECT_EQ(r.found[0].reading, -12.345);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].address, 37);
  // The first hit ends it: no try after the answer.
  const std::vector<ScanTry> order = ScanOrder(options.start);
  // Row 0 is 9600 and preset 1 is odd with one stop bit, matching the sensor's settings. Its index
  // plus one is the number of tries up to and including the hit.
  const auto at = std::find(order.begin(), order.end(), ScanTry{0, 1, 37});
  EXPECT_EQ(r.tried, static_cast<std::size_t>(at - order.begin()) + 1);
  EXPECT_EQ(sensor->writesSeen(), 0u) << "a scan writes nothing to any device";
}

TEST(SensorScan, FindsBothSensorsOfABusAtTheirOwnSettingsAndNothingElse) {
  SimSettings settings;
  settings.address = 5;
  settings.baudCode = 1;    // 19200
  settings.parityCode = 2;  // even, one stop bit
  settings.fixedCount = 12345;
  settings.others.push_back(SimBusSensor{9, 0, 0, -4321});  // 9600, none and two stop bits
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  // Without stopAtFirst the scan goes on after a hit, which is how the second sensor is found.
  ScanOptions options;
  options.start = LowAddresses(12);
  // Atomic, so the count holds whichever thread makes the call.
  std::atomic<std::size_t> tries{0};
  options.progress = [&](const ScanProgress& p) {
    ++tries;
    EXPECT_EQ(p.total, kLines * 12);
    // Progress is told before a try, so done counts the finished ones and runs from 0 to total -
    // 1.
    EXPECT_LT(p.done, p.total);
  };
  ScanCancel cancel;
  const auto results = ScanPorts({sensor->portPath()}, options, cancel);
  ASSERT_EQ(results.size(), 1u);
  const PortScanResult& r = results[0];
  EXPECT_EQ(r.end, PortScanEnd::Scanned);
  EXPECT_EQ(r.tried, kLines * 12);
  EXPECT_EQ(tries.load(), kLines * 12);
  ASSERT_EQ(r.found.size(), 2u);
  std::vector<FoundSensor> found = r.found;
  // Hits come in the order of the tries, which depends on rates and presets, so they are sorted by
  // address before the checks.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.address < b.address; });
  EXPECT_EQ(found[0].address, 5);
  EXPECT_EQ(found[0].baudRow, BaudRowOf(19200));
  EXPECT_EQ(found[0].presetRow, 2);
  EXPECT_EQ(found[0].reading, 12.345);
  EXPECT_EQ(found[1].address, 9);
  EXPECT_EQ(found[1].baudRow, BaudRowOf(9600));
  EXPECT_EQ(found[1].presetRow, 0);
  EXPECT_EQ(found[1].reading, -4.321);
  EXPECT_EQ(sensor->writesSeen(), 0u);
  // Equal to the number of tries: one request each, with none repeated and none lost while the
  // line settings changed.
  EXPECT_EQ(sensor->requestsSeen(), kLines * 12) << "the requests the sensors could hear";
}

TEST(SensorScan, ADeviceThatEchoesOrAnswersGarbageIsNoSensor) {
  for (const char* kind : {"echo", "garbage"}) {
    SCOPED_TRACE(kind);
    SimFaults faults;
    (std::string(kind) == "echo" ? faults.echo : faults.garbage) = true;
    SimSettings settings;
    settings.fixedCount = 1;
    auto sensor = Sensor(settings, faults);
    ASSERT_TRUE(sensor);
    ScanOptions options;
    options.start = LowAddresses(4);
    ScanCancel cancel;
    const auto results = ScanPorts({sensor->portPath()}, options, cancel);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].end, PortScanEnd::Scanned);
    EXPECT_TRUE(results[0].found.empty());
    EXPECT_EQ(results[0].tried, kLines * 4);
    // A request is 8 bytes and an echo returns them all, so kLines * 4 tries bring at least 8
    // bytes each.
    EXPECT_GE(results[0].bytesHeard, kLines * 4 * 8) << "what the device sent is told";
    EXPECT_GT(results[0].rejects.total(), 0u);
  }
}

TEST(SensorScan, APortHeldByAnotherProgramIsSkippedWithTheReason) {
  SimSettings settings;
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  // Takes the port for itself and must live until the scan is over, or the scan would find the
  // port free.
  SerialLink holder(sensor->portPath(), 38400, 0, 2, 0ms);
  ASSERT_TRUE(holder.Ready());
  SimSettings second;
  second.fixedCount = 777;
  auto other = Sensor(second);
  ASSERT_TRUE(other);
  ScanOptions options;
  options.start = LowAddresses(2);
  ScanCancel cancel;
  // A busy port, a missing one and a good one: each gets its own result in the order given, and
  // the first two must not stop the third from being scanned.
  const auto results = ScanPorts({sensor->portPath(), "/dev/movra-no-such-port", other->portPath()}, options, cancel);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].end, PortScanEnd::Skipped);
  EXPECT_EQ(results[0].status, LinkStatus::Busy);
  EXPECT_EQ(results[0].tried, 0u);
  // The held sensor has heard nothing, so the scan did not disturb the program that holds the
  // port.
  EXPECT_EQ(sensor->requestsSeen(), 0u);
  EXPECT_EQ(results[1].end, PortScanEnd::Skipped);
  EXPECT_EQ(results[1].status, LinkStatus::NotFound);
  EXPECT_EQ(results[2].end, PortScanEnd::Scanned);
  ASSERT_EQ(results[2].found.size(), 1u);
  EXPECT_EQ(results[2].found[0].reading, 0.777);
}

TEST(SensorScan, CancelEndsTheSettlePauseAndTheTries) {
  SimSettings settings;
  settings.address = 200;  // not among the tries before the cancel
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  {
    ScanOptions options;
    options.settlePause = std::chrono::hours(1);  // beyond the test's time-out
    ScanCancel cancel;
    // Cancels from another thread while ScanPorts sits in the pause. Unless the cancel wakes the
    // pause, the call would last an hour.
    std::thread canceller([&] {
      std::this_thread::sleep_for(100ms);
      cancel.Cancel();
    });
    // The port is listed twice, so going on after the cancel would show as a second result.
    const auto results = ScanPorts({sensor->portPath(), sensor->portPath()}, options, cancel);
    // Joined inside the block, because the thread uses the cancel object that ends with it.
    canceller.join();
    ASSERT_EQ(results.size(), 1u) << "no port after a cancel";
    EXPECT_EQ(results[0].end, PortScanEnd::Cancelled);
    EXPECT_EQ(results[0].tried, 0u);
  }
  {
    ScanOptions options;
    ScanCancel cancel;
    std::size_t calls = 0;
    options.progress = [&](const ScanProgress&) {
      // Called ahead of the tenth try, which still runs to its end: the count is therefore 10 and
      // not 9.
      if (++calls == 10) cancel.Cancel();
    };
    const auto results = ScanPorts({sensor->portPath()}, options, cancel);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].end, PortScanEnd::Cancelled);
    EXPECT_EQ(results[0].tried, 10u) << "the try under way ends, no other";
  }
}

TEST(SensorScan, TheTimeLeftCountsDownToTheLastTry) {
  ScanOptions options;
  options.start = LowAddresses(3);
  options.start.address = 0;
  std::vector<ScanProgress> seen;
  options.progress = [&](const ScanProgress& p) { seen.push_back(p); };
  ScanCancel cancel;
  SimSettings nobody;
  // Address 99 lies above the highest address tried, so no request is answered.
  nobody.address = 99;
  auto silent = Sensor(nobody);
  ASSERT_TRUE(silent);
  // The second port does not exist. It is part of the estimate until its turn comes, but it adds
  // no progress calls.
  ScanPorts({silent->portPath(), silent->portPath() + "-gone"}, options, cancel);
  ASSERT_EQ(seen.size(), kLines * 3);
  // The first try's estimate holds this port's tries and the next port's.
  EXPECT_EQ(seen.front().left, 2 * ScanDuration(ScanOrder(options.start)));
  // At the last try, what is left is that try's own wait for an answer and the whole of the second
  // port.
  EXPECT_EQ(seen.back().left, ScanDuration(ScanOrder(options.start)) +
                                  AnswerWait(kBaudRates[seen.back().trying.baudRow].rate));
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i].left, seen[i - 1].left);
  EXPECT_EQ(seen.back().done, kLines * 3 - 1);
}

}  // namespace
}  // namespace movra
