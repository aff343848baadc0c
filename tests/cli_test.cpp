// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli as a user runs it: usage errors, read, record, exit statuses and
// a set-baud round trip, against the simulated sensor.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "eventually.h"
#include "process.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using test::Process;

const std::string kCli = MOVRA_CLI_PATH;

int RunCli(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr,
           const std::string& dir = {}, const std::function<void()>& inChild = {}) {
  Process p(kCli, args, dir, inChild);
  const int status = p.wait();
  if (out) *out = p.out();
  if (err) *err = p.err();
  return status;
}

TEST(Cli, UsageErrorsSayWhatIsAllowed) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{}, "no command"},
      {{"measure", "--port", "x"}, "unknown command 'measure'"},
      {{"read"}, "needs --port"},
      {{"read", "--port", "ttyS0", "--bogus", "1"}, "unknown option '--bogus'"},
      {{"read", "--port"}, "--port needs a value"},
      {{"read", "--port", "ttyS0", "--baud", "4800"}, "9600, 19200 or 38400"},
      {{"read", "--port", "ttyS0", "--parity", "odd2"}, "none2, odd1 or even1"},
      {{"read", "--port", "ttyS0", "--address", "0"}, "1..255"},
      {{"read", "--port", "ttyS0", "--address", "256"}, "1..255"},
      {{"read", "--port", "ttyS0", "--address", "7abc"}, "1..255"},
      {{"read", "--port", "ttyS0", "--resolution", "0.01"}, "0.001 or 0.0001"},
      {{"read", "--port", "ttyS0", "--count", "0"}, "at least 1"},
      {{"read", "--port", "ttyS0", "--wait", "-1"}, "1..3600000"},
      {{"read", "--port", "ttyS0", "--wait", "0"}, "1..3600000"},
      {{"read", "--port", std::string(24, 'p')}, "1..23 bytes"},
      {{"read", "--port", "ttyS0", "--interval", "60"}, "unknown option '--interval' for read"},
      {{"record", "--port", "ttyS0", "--interval", "fast"}, "whole number of ms"},
      {{"record", "--port", "ttyS0", "--duration", "0"}, "above 0"},
      {{"set-address", "255", "--port", "ttyS0"}, "1..254"},
      {{"set-baud", "115200", "--port", "ttyS0"}, "9600, 19200 or 38400"},
      {{"set-parity", "--port", "ttyS0"}, "needs a value"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunCli(c.args, nullptr, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

TEST(Cli, HelpVersionAndPorts) {
  std::string out;
  EXPECT_EQ(RunCli({"--help"}, &out), 0);
  EXPECT_NE(out.find("usage: movra-cli ports"), std::string::npos);
  EXPECT_EQ(RunCli({"--version"}, &out), 0);
  EXPECT_EQ(out, "movra-cli 1.0.0.1\n");
  EXPECT_EQ(RunCli({"ports"}, &out), 0);
}

TEST(Cli, AMissingPortIsExitOneWithTheReason) {
  std::string out, err;
  EXPECT_EQ(RunCli({"read", "--port", "ttyNOSUCH8"}, &out, &err), 1);
  EXPECT_TRUE(out.empty()) << "the link's diagnostics must not mix with readings: " << out;
  EXPECT_NE(err.find("ttyNOSUCH8 (/dev/ttyNOSUCH8): not found"), std::string::npos) << err;
  EXPECT_EQ(RunCli({"read", "--port", "/dev/null"}, &out, &err), 1);
  // The link's diagnostic has no line end of its own; the message starts a
  // line of its own all the same.
  EXPECT_NE(err.find("failed to get current serial parameters\nmovra-cli: cannot use port /dev/null (/dev/null): "
                     "not a serial device (not a tty)\n"),
            std::string::npos)
      << err;
}

TEST(Cli, ARecordFileThatCannotBeCreatedIsFoundBeforeThePort) {
  std::string out, err;
  const std::string missing = testing::TempDir() + "no-such-dir-" + std::to_string(::getpid()) + "/r.csv";
  const auto start = std::chrono::steady_clock::now();
  // The port does not exist either: the file is what is reported.
  EXPECT_EQ(RunCli({"record", "--port", "ttyNOSUCH8", "--out", missing}, &out, &err), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_NE(err.find("cannot create the record file " + missing + ": No such file or directory"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("ttyNOSUCH8"), std::string::npos) << "the port was opened: " << err;
}

class CliOnSensor : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->start());
    port = sensor->portPath();
    dir = std::filesystem::path(testing::TempDir()) / ("movra-cli-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::unique_ptr<sim::SimulatedSensor> sensor;
  std::vector<std::unique_ptr<sim::SimulatedSensor>> sensors;
  std::string port;
  std::filesystem::path dir;
};

TEST_F(CliOnSensor, AFailingWriteEndsTheRecordWithItsOwnStatus) {
  // The kernel cuts the write that crosses the limit short and refuses the
  // next, as a full disk does.
  std::string out, err;
  const std::string file = (dir / "full.csv").string();
  const int status = RunCli({"record", "--port", port, "--interval", "51", "--duration", "3", "--out", file}, &out,
                            &err, {}, [] {
                              std::signal(SIGXFSZ, SIG_IGN);
                              rlimit limit{300, 300};
                              ::setrlimit(RLIMIT_FSIZE, &limit);
                            });
  EXPECT_EQ(status, 4) << err;
  EXPECT_NE(err.find("writing the record file " + file + " failed: File too large"), std::string::npos) << err;
  const std::string content = Process::Slurp(file);
  EXPECT_TRUE(content.ends_with("\r\n")) << "a cut line";
  EXPECT_LE(content.size(), 300u);
  EXPECT_GT(content.size(), 200u);
}

TEST_F(CliOnSensor, ACalibrationFileWithoutAValidPairIsWarnedAbout) {
  struct Case {
    const char* content;
    const char* warning;  // nullptr: none
    const char* shown;
  };
  for (const Case c : {Case{"nan,inf", "holds no valid \"k,b\" pair; k 1, b 0", "12.345000"},
                       Case{"2", "holds no valid \"k,b\" pair; k 2, b 0", "24.690000"},
                       Case{"2,0.5", nullptr, "25.190000"}}) {
    const std::string path = (dir / "kbVal.txt").string();
    std::ofstream(path) << c.content;
    std::string out, err;
    ASSERT_EQ(RunCli({"read", "--port", port, "--count", "1", "--calibration", path}, &out, &err), 0) << err;
    EXPECT_EQ(out, std::string(c.shown) + "\n") << c.content;
    EXPECT_EQ(err.find("warning") != std::string::npos, c.warning != nullptr) << err;
    if (c.warning) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
  }
}

TEST_F(CliOnSensor, ReadPrintsExactlyCountReadings) {
  // Readings that arrive while the program starts are printed too, so
  // --count 1 prints one: several at once, as scripts run it.
  std::vector<std::unique_ptr<Process>> runs;
  for (int i = 0; i < 4; ++i) {
    sim::SimSettings settings;
    settings.fixedCount = 1000 + i;
    sensors.push_back(std::make_unique<sim::SimulatedSensor>(settings));
    ASSERT_TRUE(sensors.back()->start());
    runs.push_back(std::make_unique<Process>(
        kCli, std::vector<std::string>{"read", "--port", sensors.back()->portPath(), "--count", "1"}));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i]->wait(), 0) << runs[i]->err();
    EXPECT_EQ(runs[i]->out(), "1.00" + std::to_string(i) + "000\n");
  }
}

TEST_F(CliOnSensor, ReadPrintsReadingsAndASummary) {
  std::string out, err;
  ASSERT_EQ(RunCli({"read", "--port", port, "--count", "4", "--resolution", "0.0001"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "1.234500\n1.234500\n1.234500\n1.234500\n");
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(polls \d+, readings \d+, time-outs 0, rejected 0 \(bad CRC 0, exception 0, malformed 0\), mean transaction [0-9]+\.[0-9]{3} ms, no-answer spells 0, port lost 0 times\n)")))
      << err;
}

TEST_F(CliOnSensor, ASilentSensorIsExitThree) {
  sensor->setFaults({.silent = true});
  std::string out, err;
  EXPECT_EQ(RunCli({"read", "--port", port, "--wait", "300"}, &out, &err), 3);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(err.find("no reading"), std::string::npos);
}

TEST_F(CliOnSensor, RecordWritesTheWindowsLinesAndNamesTheFile) {
  std::string out, err;
  const std::string file = (dir / "run.csv").string();
  ASSERT_EQ(RunCli({"record", "--port", port, "--interval", "100", "--duration", "1", "--out", file}, &out, &err), 0)
      << err;
  EXPECT_EQ(out, file + "\n");
  const std::string content = Process::Slurp(file);
  // Every byte of the file belongs to a complete line of this form; lines
  // written before the first reading arrived carry the marker.
  const std::string stamp = R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2},)";
  EXPECT_TRUE(std::regex_match(content, std::regex("(" + stamp + R"(-999\.000000\r\n)*()" + stamp +
                                                   R"(12\.345000\r\n)+)")))
      << content;
  std::size_t lines = 0;
  for (char c : content) lines += c == '\n';
  // One a 100 ms: at most 11 in the second, and not many fewer on a busy machine.
  EXPECT_GE(lines, 5u);
  EXPECT_LE(lines, 12u);

  // An existing --out is never overwritten: a record failure, found before
  // the port is opened. Without --out the window's name.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCli({"record", "--port", port, "--duration", "0.2", "--out", file}, &out, &err), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "the port was opened first";
  EXPECT_NE(err.find("cannot create the record file " + file + ": File exists"), std::string::npos) << err;
  EXPECT_EQ(Process::Slurp(file), content);
  ASSERT_EQ(RunCli({"record", "--port", port, "--duration", "0.3"}, &out, &err, dir.string()), 0) << err;
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d+(-\d+)?\.csv\n)"))) << out;
}

TEST_F(CliOnSensor, SetBaudRoundTrip) {
  std::string out, err;
  ASSERT_EQ(RunCli({"set-baud", "19200", "--port", port}, &out, &err), 0) << err;
  EXPECT_EQ(out, "12.345000\n");
  EXPECT_EQ(sensor->baudCode(), 1);
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "1", "--wait", "300"}, &out, &err), 3) << "still at 38400";
  ASSERT_EQ(RunCli({"set-baud", "38400", "--port", port, "--baud", "19200"}, &out, &err), 0) << err;
  EXPECT_EQ(sensor->baudCode(), 2);
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "1"}, &out, &err), 0);
  EXPECT_EQ(out, "12.345000\n");
}

TEST_F(CliOnSensor, ZeroAndSetAddressAndParity) {
  std::string out, err;
  ASSERT_EQ(RunCli({"zero", "--port", port}, &out, &err), 0) << err;
  EXPECT_EQ(out, "zeroed\n");
  ASSERT_EQ(RunCli({"set-address", "9", "--port", port}, &out, &err), 0) << err;
  // The sensor takes its new address after the answer, in its own time.
  ASSERT_TRUE(test::Eventually([&] { return sensor->address() == 9; }));
  ASSERT_EQ(RunCli({"set-parity", "even1", "--port", port, "--address", "9"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "0.000000\n");
  EXPECT_EQ(sensor->parityCode(), 2);
}

}  // namespace
}  // namespace movra
