// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli find as a user runs it, against simulated sensors on ptys.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "eventually.h"
#include "line_settings.h"
#include "process.h"
#include "serial_link.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using sim::SimBusSensor;
using sim::SimFaults;
using sim::SimSettings;
using sim::SimulatedSensor;
using test::Process;

// A whole scan: every line of the settings tables at each address from 1.
std::string WholeScan(std::size_t lastAddress) {
  // The scan's length is the product of both tables and the last address, so WholeScan(8) expects
  // eight times the tries of WholeScan(1).
  return "scanned in " + std::to_string(std::size(kBaudRates) * std::size(kParityPresets) * lastAddress) + " tries";
}

const std::string kCli = MOVRA_CLI_PATH;
// Ports were scanned and no sensor answered; the tests below expect 1 when no port opens and 2 for
// a bad option.
constexpr int kExitNothingFound = 9;

// Waits for the end before taking the output, and replaces what out and err held, so one pair
// serves several runs.
int RunCli(const std::vector<std::string>& args, std::string* out, std::string* err) {
  Process p(kCli, args);
  const int status = p.Wait();
  *out = p.out();
  *err = p.err();
  return status;
}

// The faults are set before the start, so they hold from the first request. Null when the sensor
// can't start, which each test asserts against.
std::unique_ptr<SimulatedSensor> Sensor(SimSettings settings, SimFaults faults = {}) {
  auto sensor = std::make_unique<SimulatedSensor>(std::move(settings));
  sensor->SetFaults(faults);
  if (!sensor->Start()) return nullptr;
  return sensor;
}

// The words of a found line before its comment.
std::vector<std::string> Options(const std::string& line) {
  // "--baud 9600 --address 3  # reading 14.981000" gives four words. Without a '#', find returns
  // npos and the whole line is split.
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The busy port is named first, so --first has to pass over it and go on to the second. The
// printed line is then fed to read, which proves the options and not only their text.
TEST(CliFind, FirstSkipsAHeldPortAndPrintsOptionsThatReadTheSensor) {
  auto held = Sensor({});
  ASSERT_TRUE(held);
  // Keeps the first port open for the whole test, which is what makes find report it as busy.
  SerialLink holder(held->portPath(), 38400, 0, 2, 0ms);
  ASSERT_TRUE(holder.Ready());
  SimSettings settings;
  settings.address = 3;
  settings.baudCode = 0;    // 9600
  settings.parityCode = 1;  // odd, one stop bit
  // Counts are thousandths here: 14981 is printed as 14.981000.
  settings.fixedCount = 14981;
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);

  std::string out, err;
  ASSERT_EQ(RunCli({"find", "--port", held->portPath(), "--port", sensor->portPath(), "--first", "--max-address", "5"},
                   &out, &err),
            0)
      << err;
  EXPECT_EQ(out, "--port " + sensor->portPath() + " --baud 9600 --parity odd1 --address 3  # reading 14.981000\n");
  EXPECT_NE(err.find(held->portPath() + ": skipped: busy"), std::string::npos) << err;
  EXPECT_NE(err.find(sensor->portPath() + ": scanned in"), std::string::npos) << err;
  // The skipped port must get no request at all, not merely no found line.
  EXPECT_EQ(held->requestsSeen(), 0u);
  EXPECT_EQ(sensor->writesSeen(), 0u) << "find writes nothing";

  // Pasted back, the options read the sensor.
  std::vector<std::string> read{"read", "--count", "1"};
  for (const std::string& w : Options(out)) read.push_back(w);
  ASSERT_EQ(RunCli(read, &out, &err), 0) << err;
  EXPECT_EQ(out, "14.981000\n");
}

TEST(CliFind, FindsEverySensorOfABusAtItsOwnSettings) {
  SimSettings settings;
  settings.address = 2;
  settings.baudCode = 2;    // 38400
  settings.parityCode = 2;  // even
  settings.fixedCount = 1000;
  // Address 6, baud code 1, parity code 0 and a count of -250, which reads as -0.250000. The two
  // sensors share a port but no setting, so one pass at the first one's settings would miss this
  // one.
  settings.others.push_back(SimBusSensor{6, 1, 0, -250});  // 19200, none and two stop bits
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  std::string out, err;
  ASSERT_EQ(RunCli({"find", "--port", sensor->portPath(), "--max-address", "8"}, &out, &err), 0) << err;
  const std::string p = sensor->portPath();
  const std::string a = "--port " + p + " --baud 38400 --parity even1 --address 2  # reading 1.000000\n";
  const std::string b = "--port " + p + " --baud 19200 --parity none2 --address 6  # reading -0.250000\n";
  // Either order passes: which settings are tried first is not what this test fixes.
  EXPECT_TRUE(out == a + b || out == b + a) << out;
  // Without --first the scan goes on after a hit, so the tries are those of all 8 addresses.
  EXPECT_NE(err.find(p + ": " + WholeScan(8) + ", 2 sensors found"), std::string::npos) << err;
  EXPECT_EQ(sensor->writesSeen(), 0u);
}

// Bytes that come back must not be taken for a sensor, whether they are the request itself or
// noise; the message has to say that something was heard.
TEST(CliFind, AnEchoOrGarbageIsNothingFoundAndSaysSo) {
  for (const char* kind : {"echo", "garbage"}) {
    SCOPED_TRACE(kind);
    SimFaults faults;
    (std::string(kind) == "echo" ? faults.echo : faults.garbage) = true;
    auto device = Sensor({}, faults);
    ASSERT_TRUE(device);
    std::string out, err;
    EXPECT_EQ(RunCli({"find", "--port", device->portPath(), "--max-address", "3"}, &out, &err), kExitNothingFound)
        << err;
    EXPECT_EQ(out, "");
    // The number of stray bytes is left open. WholeScan's text holds only letters, digits and
    // spaces, so it can stand in the pattern unescaped.
    EXPECT_TRUE(std::regex_search(err, std::regex(WholeScan(3) + ", no sensor found; [0-9]+ bytes came that were "
                                                                 "no sensor's answer")))
        << err;
  }
}

TEST(CliFind, NoPortThatOpensIsExitOne) {
  std::string out, err;
  EXPECT_EQ(RunCli({"find", "--port", "/dev/movra-no-such-port"}, &out, &err), 1);
  EXPECT_NE(err.find("/dev/movra-no-such-port: skipped: not found"), std::string::npos) << err;
  // An address limit of 0 is turned down as a usage error, with the option named in the message.
  EXPECT_EQ(RunCli({"find", "--max-address", "0"}, &out, &err), 2);
  EXPECT_NE(err.find("--max-address"), std::string::npos) << err;
}

TEST(CliFind, CtrlCEndsItWithWhatItFound) {
  SimSettings settings;
  settings.fixedCount = 5;  // address 1 at 38400: the first try
  auto sensor = Sensor(settings);
  ASSERT_TRUE(sensor);
  Process p(kCli, {"find", "--port", sensor->portPath()});
  // The line has to arrive while the scan still runs, so this also fails if find holds its output
  // back until the end.
  ASSERT_TRUE(test::Eventually([&] { return !p.out().empty(); }, 5000ms));
  p.Signal(SIGINT);
  ASSERT_TRUE(test::Eventually(
      [&] {
        siginfo_t info{};
        // WNOWAIT leaves the ended child for p.Wait() below to collect. With WNOHANG a child still
        // running also returns 0, so a nonzero si_pid, in an info zeroed beforehand, is what tells
        // the end.
        return ::waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid != 0;
      },
      1000ms))
      << "still scanning a second after Ctrl+C";
  // One sensor was found before the signal, so the cancelled run still exits with 0.
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.out(), "--port " + sensor->portPath() + " --baud 38400 --parity none2 --address 1  # reading 0.005000\n");
  EXPECT_NE(p.err().find(sensor->portPath() + ": cancelled after"), std::string::npos) << p.err();
}

}  // namespace
}  // namespace movra
