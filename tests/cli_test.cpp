// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli as a user runs it: usage errors, read, record, exit statuses, a
// set-baud round trip, and every way it ends (stop signals, a closed or
// stalled output, an exception in a worker), against the simulated sensor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cli_options.h"
#include "eventually.h"
#include "movra_version.h"
#include "port_presence.h"
#include "process.h"
#include "run_events.h"
#include "session.h"
#include "short_settle.h"
#include "simulated_sensor.h"
#include "uucp_lock.h"

namespace movra {
namespace {

using test::Process;

const std::string kCli = MOVRA_CLI_PATH;

// movra-cli, with a short settle after it opens the port.
struct CliProcess : Process {
  explicit CliProcess(const std::vector<std::string>& args, const std::string& dir = {},
                      const std::function<void()>& inChild = {})
      : Process(kCli, test::ShortSettle(args), dir, inChild) {}
};

int RunCli(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr,
           const std::string& dir = {}, const std::function<void()>& inChild = {}) {
  CliProcess p(args, dir, inChild);
  const int status = p.Wait();
  if (out) *out = p.out();
  if (err) *err = p.err();
  return status;
}

// The exit status, or 128 + signal, once p has ended; -1 if it has not
// within the limit (it is killed then).
int WaitAtMost(Process& p, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    // Looked at, not reaped: wait() reaps it and keeps its status.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return p.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  p.Signal(SIGKILL);
  p.Wait();
  return -1;
}

// Takes away, when it goes, a lock file that the program (pid, once known)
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

// The port as the next program finds it: no lock file of the program's
// left, the tty's exclusive flag clear. held is the test's own descriptor
// on the port, which keeps the tty open after the program has gone, as a
// terminal or a second program would: the flag would outlive it then.
void ExpectPortLetGo(const std::string& port, int held, pid_t program) {
  const std::string lock = UucpLock::LockDirectory() + "/" + UucpLock::LockName(port);
  EXPECT_FALSE(std::filesystem::exists(lock)) << lock << " holds " << Process::Slurp(lock) << ", " << program
                                              << " has ended";
  int exclusive = -1;
  ASSERT_EQ(::ioctl(held, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "the exclusive flag of " << port << " is still set";
}

// The child's end of a pipe as its standard output (and error too); the
// test's end stays with the test.
std::function<void()> OutputTo(int pipeWrite, int pipeRead, bool errorsToo = false) {
  return [=] {
    ::close(pipeRead);
    ::dup2(pipeWrite, STDOUT_FILENO);
    if (errorsToo) ::dup2(pipeWrite, STDERR_FILENO);
    ::close(pipeWrite);
  };
}

// A record of the window's lines from a sensor that shows 12.345000: every
// byte belongs to a complete line; lines written before the first reading
// arrived carry the marker.
bool IsRecordOf12345(const std::string& content) {
  const std::string stamp = R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2},)";
  return std::regex_match(content,
                          std::regex("(" + stamp + R"(-999\.000000\r\n)*()" + stamp + R"(12\.345000\r\n)+)"));
}

TEST(Cli, UsageErrorsSayWhatIsAllowed) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // What the settings tables allow, as the messages name it.
  const std::string bauds = CliNames(kBaudRates, ", ", " or ");
  ASSERT_EQ(BaudRateNamed("4800"), nullptr) << "a rate the table lacks";
  ASSERT_EQ(BaudRateNamed("115200"), nullptr) << "a rate the table lacks";
  const std::vector<Case> cases = {
      {{}, "no command"},
      {{"measure", "--port", "x"}, "unknown command 'measure'"},
      {{"read"}, "needs --port"},
      {{"read", "--port", "ttyS0", "--bogus", "1"}, "unknown option '--bogus'"},
      {{"read", "--port"}, "--port needs a value"},
      {{"read", "--port", "ttyS0", "--baud", "4800"}, bauds},
      {{"read", "--port", "ttyS0", "--parity", "odd2"}, CliNames(kParityPresets, ", ", " or ")},
      {{"read", "--port", "ttyS0", "--address", "0"}, "1..255"},
      {{"read", "--port", "ttyS0", "--address", "256"}, "1..255"},
      {{"read", "--port", "ttyS0", "--address", "7abc"}, "1..255"},
      {{"read", "--port", "ttyS0", "--resolution", "0.01"}, CliNames(kResolutions, ", ", " or ")},
      {{"read", "--port", "ttyS0", "--count", "0"}, "at least 1"},
      {{"read", "--port", "ttyS0", "--wait", "-1"}, "1..3600000"},
      {{"read", "--port", "ttyS0", "--wait", "0"}, "1..3600000"},
      {{"read", "--port", "ttyS0", "--settle", "-1"}, "--settle: must be 0..60000 ms"},
      {{"zero", "--port", "ttyS0", "--settle", "60001"}, "--settle: must be 0..60000 ms"},
      {{"find", "--settle", "20"}, "unknown option '--settle' for find"},
      {{"read", "--port", ""}, "--port: must be a port name"},
      {{"read", "--port", "ttyS0", "--interval", "60"}, "unknown option '--interval' for read"},
      {{"record", "--port", "ttyS0", "--interval", "fast"}, "whole number of ms"},
      {{"record", "--port", "ttyS0", "--duration", "0"}, "above 0"},
      {{"set-address", "255", "--port", "ttyS0"}, "1..254"},
      {{"set-baud", "115200", "--port", "ttyS0"}, bauds},
      {{"set-parity", "--port", "ttyS0"}, "needs a value"},
      // The tolerance, by the gauge panel's rules.
      {{"read", "--port", "ttyS0", "--nominal", "10", "--upper-tol", "0,05"},
       "--upper-tol: upper tolerance: a comma: the decimal separator is a point"},
      {{"read", "--port", "ttyS0", "--nominal", "10.0000001"}, "--nominal: nominal: more than six digits"},
      {{"record", "--port", "ttyS0", "--lower", "1e3"}, "--lower: lower limit: not a decimal number"},
      {{"read", "--port", "ttyS0", "--lower-tol", "-0.03"}, "--lower-tol: a tolerance needs a nominal"},
      {{"read", "--port", "ttyS0", "--nominal", "10", "--upper", "10.05"},
       "--upper: a nominal with tolerances, or the limits: not both"},
      {{"read", "--port", "ttyS0", "--lower", "10.05", "--upper", "9.97"},
       "--lower: the lower limit 10.05 lies above the upper limit 9.97"},
      {{"read", "--port", "ttyS0", "--upper", " "}, "--upper: must be a number"},
      {{"zero", "--port", "ttyS0", "--nominal", "10"}, "unknown option '--nominal' for zero"},
      {{"set-baud", "19200", "--port", "ttyS0", "--stats"}, "unknown option '--stats' for set-baud"},
      // Each refused for what it is.
      {{"read", "--port", "ttyS0", "--port", "ttyS1"}, "--port is given more than once: give it once"},
      {{"read", "--port", "ttyS0", "--count", "3", "--count=4"}, "--count is given more than once"},
      {{"read", "--port", "ttyS0", "--lower", "--upper", "20"}, "--lower needs a value"},
      {{"read", "--upper", "--lower", "9.97", "--port", "ttyS0"}, "--upper needs a value"},
      {{"set-address", "7", "--port", "ttyS0", "--address"}, "--address needs a value"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunCli(c.args, nullptr, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// What the command line gave is shown on the message's one line: a line
// feed in a port name (or anywhere) as \n, never as a line break.
TEST(Cli, AControlCharacterInAnArgumentIsShownAsAnEscape) {
  struct Case {
    std::vector<std::string> args;
    const char* firstLine;
  };
  const Case cases[] = {
      {{"read", "--port", "tty\nUSB0"}, "movra-cli: --port: must be a port name (no control characters), not 'tty\\nUSB0'"},
      {{"zero", "--port", "tty\x1b[2JUSB0"},
       "movra-cli: --port: must be a port name (no control characters), not 'tty\\x1b[2JUSB0'"},
      {{"me\nasure", "--port", "x"}, "movra-cli: unknown command 'me\\nasure'"},
      {{"read", "--port", "x", "--bo\rgus"}, "movra-cli: unknown option '--bo\\rgus' for read"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunCli(c.args, nullptr, &err), 2) << err;
    EXPECT_EQ(err.substr(0, err.find('\n')), c.firstLine);
    EXPECT_EQ(err.find("\n\nusage: "), err.find('\n')) << "a line break inside the message: " << err;
  }
}

// The pause after the port opens: the window's unless --settle says.
TEST(Cli, TheSettlePauseIsTheWindowsUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    long settleMs;
  };
  const Case cases[] = {
      {{"read", "--port", "ttyS0"}, 2000},
      {{"record", "--port", "ttyS0", "--settle", "0"}, 0},
      {{"set-baud", "9600", "--settle=150", "--port", "ttyS0"}, 150},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto options = cli::ParseOptions(c.args, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->settleMs, c.settleMs) << c.args.front();
  }
}

// The usage's lines of the commands: each command with its operand, the
// options of all in one column, a continuation under them.
TEST(Cli, TheUsageListsEveryCommandWithItsOptionsInOneColumn) {
  std::string out;
  ASSERT_EQ(RunCli({"--help"}, &out), 0);
  std::istringstream text(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line) && !line.starts_with("common:");) lines.push_back(line);
  const std::string bauds = CliNames(kBaudRates, "|"), presets = CliNames(kParityPresets, "|");
  const std::vector<std::string> heads = {"ports", "read", "record", "zero", "set-address N",
                                          "set-baud " + bauds, "set-parity " + presets, "find"};
  std::set<std::size_t> columns;
  std::size_t next = 0;
  for (const std::string& line : lines) {
    const std::size_t options = line.find_first_not_of(' ', line.find("movra-cli ") == std::string::npos
                                                                ? 0
                                                                : line.find("movra-cli ") + 10);
    if (line.find("movra-cli ") == std::string::npos) {
      columns.insert(options);  // a continuation
      continue;
    }
    ASSERT_LT(next, heads.size()) << out;
    const std::size_t head = line.find("movra-cli ") + 10;
    EXPECT_EQ(line.substr(head, heads[next].size()), heads[next]) << line;
    const std::size_t after = head + heads[next].size();
    if (after < line.size()) {
      EXPECT_EQ(line[after], ' ') << line;
      columns.insert(line.find_first_not_of(' ', after));
    }
    ++next;
  }
  EXPECT_EQ(next, heads.size()) << out;
  EXPECT_EQ(columns.size(), 1u) << "the options start in " << columns.size() << " columns:\n" << out;
}

TEST(Cli, HelpVersionAndPorts) {
  std::string out;
  EXPECT_EQ(RunCli({"--help"}, &out), 0);
  EXPECT_NE(out.find("usage: movra-cli ports"), std::string::npos);
  EXPECT_EQ(RunCli({"--version"}, &out), 0);
  EXPECT_EQ(out, std::string("movra-cli ") + kVersion + "\n");
  // The list every front end shows, from the link.
  EXPECT_EQ(RunCli({"ports"}, &out), 0);
  std::string listed;
  for (const std::string& name : SystemPortNames()) listed += name + "\n";
  EXPECT_EQ(out, listed);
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
    ASSERT_TRUE(sensor->Start());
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

TEST_F(CliOnSensor, ANamedCalibrationFileThatCannotBeReadIsAnErrorOfItsOwn) {
  // Named with --calibration: missing, a folder, a FIFO (whose open is
  // never waited on). Said before the record file or the port is touched.
  const std::string missing = (dir / "kbVal-line4.txt").string(), folder = (dir / "folder").string(),
                    fifo = (dir / "fifo").string();
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string file;
    const char* says;
  };
  for (const Case& c : {Case{missing, "does not exist"}, Case{folder, "cannot read the calibration file"},
                        Case{fifo, "cannot read the calibration file"}}) {
    for (const char* command : {"read", "record", "zero"}) {
      const std::string out = (dir / "r.csv").string();
      std::vector<std::string> args = {command, "--port", port, "--calibration", c.file};
      if (std::string(command) == "read") args.insert(args.end(), {"--count", "1"});
      if (std::string(command) == "record") args.insert(args.end(), {"--duration", "1", "--out", out});
      std::string printed, err;
      EXPECT_EQ(RunCli(args, &printed, &err), 10) << command << " " << c.file << "\n" << err;
      EXPECT_NE(err.find("movra-cli: "), std::string::npos) << err;
      EXPECT_NE(err.find(c.file), std::string::npos) << "the file is named: " << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
      EXPECT_TRUE(printed.empty()) << printed;
      EXPECT_FALSE(std::filesystem::exists(out)) << command;
    }
  }
  EXPECT_TRUE(sensor->requests().empty()) << "the port was used";
  // Not named: kbVal.txt in the working directory stays optional.
  std::string printed, err;
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "1"}, &printed, &err, dir.string()), 0) << err;
  EXPECT_EQ(printed, "12.345000\n");
  EXPECT_EQ(err.find("calibration"), std::string::npos) << err;
}

TEST_F(CliOnSensor, AReadingOfMinusFiftyOrLessIsPrintedAndJudgedAsAnyOther) {
  // A calibration that puts the zero elsewhere: 12.345 served, -57.655 read.
  const std::string path = (dir / "kbVal.txt").string();
  std::ofstream(path) << "1,-70";
  struct Case {
    std::vector<std::string> gauge;
    const char* printed;
    int status;
  };
  for (const Case& c : {Case{{}, "-57.655000", 0}, Case{{"--lower", "-57.7", "--upper", "-57.6"}, "-57.655000 within", 0},
                        Case{{"--upper", "-60"}, "-57.655000 above", 8}}) {
    std::vector<std::string> args = {"read", "--port", port, "--count", "2", "--calibration", path};
    args.insert(args.end(), c.gauge.begin(), c.gauge.end());
    std::string out, err;
    EXPECT_EQ(RunCli(args, &out, &err), c.status) << c.printed << "\n" << err;
    EXPECT_EQ(out, std::string(c.printed) + "\n" + c.printed + "\n");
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
    ASSERT_TRUE(sensors.back()->Start());
    runs.push_back(std::make_unique<CliProcess>(
        std::vector<std::string>{"read", "--port", sensors.back()->portPath(), "--count", "1"}));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i]->Wait(), 0) << runs[i]->err();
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

// The sensor shows 12.345000: each reading is judged on that text, a limit
// itself within; read --count gates on it with a status of its own, and the
// statistics line closes the run whenever a tolerance or --stats is given.
TEST_F(CliOnSensor, ReadJudgesEachReadingAndEndsWithItsStatistics) {
  const std::string none = "stats: count 2, mean 12.345000, sigma 0, min 12.345000, max 12.345000, range 0.000000";
  struct Case {
    std::vector<std::string> gauge;
    const char* printed;  // each of the two readings
    int status;
    std::string stats;  // "": no statistics line
  };
  const Case cases[] = {
      {{"--nominal", "12.3", "--lower-tol", "-0.03", "--upper-tol", "+0.045"}, "12.345000 within", 0,
       none + ", cp -, cpk -, below 0, above 0"},
      {{"--lower", "12.345", "--upper", "12.345"}, "12.345000 within", 0, none + ", cp -, cpk -, below 0, above 0"},
      {{"--lower", "12.345001"}, "12.345000 below", 8, none + ", below 2"},
      {{"--upper", "12.344999"}, "12.345000 above", 8, none + ", above 2"},
      {{"--nominal", "12.4", "--lower-tol", "-0.2", "--upper-tol", "-0.055001"}, "12.345000 above", 8,
       none + ", cp -, cpk -, below 0, above 2"},
      {{"--nominal", "12.345"}, "12.345000", 0, none},
      {{"--stats"}, "12.345000", 0, none},
      {{}, "12.345000", 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"read", "--port", port, "--count", "2"};
    args.insert(args.end(), c.gauge.begin(), c.gauge.end());
    std::string out, err;
    EXPECT_EQ(RunCli(args, &out, &err), c.status) << c.printed << "\n" << err;
    EXPECT_EQ(out, std::string(c.printed) + "\n" + c.printed + "\n");
    if (c.stats.empty()) {
      EXPECT_EQ(err.find("stats:"), std::string::npos) << err;
    } else {
      EXPECT_TRUE(err.ends_with(" port lost 0 times\n" + c.stats + "\n")) << err;
    }
  }
}

// The limits in force are said at the start, as the panel says them: a
// positive --lower-tol (a slip for -0.01) shows, and a band of no width is
// warned about.
TEST_F(CliOnSensor, ReadSaysTheLimitsInForceAtTheStart) {
  const std::string noWidth =
      "movra-cli: warning: the tolerance band has no width: only a reading of exactly 12.355 is within\n";
  struct Case {
    std::vector<std::string> gauge;
    std::string first;  // the start of standard error
    bool warned;
  };
  const Case cases[] = {
      {{"--nominal", "12.345", "--lower-tol", "0.01", "--upper-tol", "0.01"}, "limits 12.355 to 12.355\n", true},
      {{"--lower", "12.355", "--upper", "12.355"}, "limits 12.355 to 12.355\n", true},
      {{"--nominal", "12.345", "--lower-tol", "0.01", "--upper-tol", "0.02"}, "limits 12.355 to 12.365\n", false},
      {{"--lower", "12"}, "lower limit 12, no upper limit\n", false},
      {{"--nominal", "12.345", "--upper-tol", "+0.005"}, "upper limit 12.350, no lower limit\n", false},
      {{"--nominal", "12.345"}, "no limit: nothing is judged\n", false},
      {{"--stats"}, "", false},
      {{}, "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"read", "--port", port, "--count", "1"};
    args.insert(args.end(), c.gauge.begin(), c.gauge.end());
    std::string out, err;
    RunCli(args, &out, &err);
    const std::string said = c.first + (c.warned ? noWidth : "");
    EXPECT_TRUE(err.starts_with(said + "polls ")) << said << "---\n" << err;
    if (c.first.empty()) {
      EXPECT_EQ(err.find("limit"), std::string::npos) << err;
    }
  }
}

// A readings' sample that varies (the simulated sensor's wave): every
// judgement and every figure of the statistics line against the printed
// readings themselves, computed here in two passes.
TEST_F(CliOnSensor, TheStatisticsLineIsThatOfThePrintedReadings) {
  sim::SimSettings settings;
  settings.wavePeriodS = 2.0;
  sim::SimulatedSensor wave(settings);
  ASSERT_TRUE(wave.Start());
  std::string out, err;
  const int status =
      RunCli({"read", "--port", wave.portPath(), "--count", "30", "--lower", "-7.5", "--upper", "7.5"}, &out, &err);
  std::vector<double> values;
  std::size_t below = 0, above = 0;
  std::istringstream lines(out);
  for (std::string value, judgement; lines >> value >> judgement;) {
    values.push_back(std::stod(value));
    const char* want = values.back() < -7.5 ? "below" : values.back() > 7.5 ? "above" : "within";
    EXPECT_EQ(judgement, want) << value;
    below += judgement == "below";
    above += judgement == "above";
  }
  ASSERT_EQ(values.size(), 30u) << out;
  EXPECT_EQ(status, below + above > 0 ? 8 : 0) << err;
  double mean = 0;
  for (const double v : values) mean += v / values.size();
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  const double sigma = std::sqrt(squares / (values.size() - 1));
  ASSERT_GT(sigma, 0.1) << "the wave did not move: " << out;
  const auto [min, max] = std::minmax_element(values.begin(), values.end());

  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(stats: count (\d+), mean (\S+), sigma (\S+), min (\S+), )"
                                                   R"(max (\S+), range (\S+), cp (\S+), cpk (\S+), below (\d+), )"
                                                   R"(above (\d+)\n$)")))
      << err;
  EXPECT_EQ(m[1], "30");
  EXPECT_NEAR(std::stod(m[2]), mean, 1e-6);
  EXPECT_NEAR(std::stod(m[3]), sigma, sigma * 1e-5);
  EXPECT_EQ(std::stod(m[4]), *min);
  EXPECT_EQ(std::stod(m[5]), *max);
  EXPECT_NEAR(std::stod(m[6]), *max - *min, 1e-9);
  EXPECT_NEAR(std::stod(m[7]), 15.0 / (6 * sigma), 0.0051);
  EXPECT_NEAR(std::stod(m[8]), std::min(7.5 - mean, mean + 7.5) / (3 * sigma), 0.0051);
  EXPECT_EQ(std::stoul(m[9]), below);
  EXPECT_EQ(std::stoul(m[10]), above);
}

// record judges nothing on standard output and keeps its file exactly as
// it was; its statistics are those of the lines that carry a reading.
TEST_F(CliOnSensor, RecordEndsWithTheStatisticsOfItsLines) {
  std::string out, err;
  const std::string file = (dir / "judged.csv").string();
  ASSERT_EQ(RunCli({"record", "--port", port, "--interval", "100", "--duration", "1", "--out", file, "--lower", "12",
                    "--upper", "12.3"},
                   &out, &err),
            0)
      << err;
  EXPECT_EQ(out, file + "\n");
  const std::string content = Process::Slurp(file);
  EXPECT_TRUE(IsRecordOf12345(content)) << content;
  std::size_t readings = 0;
  for (std::size_t at = 0; (at = content.find(",12.345000", at)) != std::string::npos; ++at) ++readings;
  const std::string n = std::to_string(readings);
  EXPECT_TRUE(err.ends_with("stats: count " + n + ", mean 12.345000, sigma " + (readings > 1 ? "0" : "-") +
                            ", min 12.345000, max 12.345000, range 0.000000, cp -, cpk -, below 0, above " + n + "\n"))
      << err;
}

// --report: the readings counted, in one HTML file at the end; one that
// cannot be written is status 4, with the reason.
TEST_F(CliOnSensor, ReadAndRecordEndWithAReportOfTheReadingsCounted) {
  const std::string report = (dir / "part 7.html").string();
  std::string out, err;
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "5", "--lower", "12", "--upper", "12.3", "--report", report},
                   &out, &err),
            8)
      << err;
  EXPECT_TRUE(err.ends_with("\nreport: " + report + "\n")) << err;
  std::string html = Process::Slurp(report);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  std::size_t svgs = 0, rows = 0;
  for (std::size_t at = 0; (at = html.find("<svg", at)) != std::string::npos; ++at) ++svgs;
  for (std::size_t at = 0; (at = html.find("<td>12.345000</td><td>▲ above</td>", at)) != std::string::npos; ++at)
    ++rows;
  EXPECT_EQ(svgs, 2u);
  EXPECT_EQ(rows, 5u) << "each reading read printed";
  EXPECT_NE(html.find("<td>5</td><td>12.345000</td>"), std::string::npos) << "the count and the mean";

  const std::string file = (dir / "r.csv").string();
  ASSERT_EQ(RunCli({"record", "--port", port, "--interval", "100", "--duration", "1", "--out", file, "--report", report},
                   &out, &err),
            0)
      << err;
  const std::string content = Process::Slurp(file);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = content.find(",12.345000", at)) != std::string::npos; ++at) ++lines;
  html = Process::Slurp(report);
  rows = 0;
  for (std::size_t at = 0; (at = html.find("<td>12.345000</td><td></td>", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, lines) << "each line record wrote with a reading";
  EXPECT_NE(html.find("no limit: nothing is judged"), std::string::npos);

  const std::string nowhere = (dir / "no such folder" / "r.html").string();
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "1", "--report", nowhere}, &out, &err), 4) << err;
  EXPECT_NE(err.find("report not written: " + nowhere + ": "), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(CliOnSensor, ASilentSensorIsExitThree) {
  sensor->SetFaults({.silent = true});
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
  EXPECT_TRUE(IsRecordOf12345(content)) << content;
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

// Every signal that would end it ends a record as Ctrl+C does: the stop
// sequence, the last line whole, the port let go, the file named, the
// summary. The ssh session of an unattended record that drops sends SIGHUP.
TEST_F(CliOnSensor, StopSignalsEndARecordAsCtrlCDoes) {
  const int signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, SIGRTMIN + 3};
  struct Run {
    int signal;
    std::unique_ptr<sim::SimulatedSensor> sensor;
    int held = -1;
    std::string file;
    std::unique_ptr<LockLeftBehind> lock;
    std::unique_ptr<Process> cli;
  };
  std::vector<Run> runs;
  for (const int signal : signals) {
    Run run{signal, nullptr, -1, {}, nullptr, nullptr};
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    run.sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(run.sensor->Start());
    run.held = ::open(run.sensor->portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(run.held, 0);
    run.file = (dir / ("signal-" + std::to_string(signal) + ".csv")).string();
    run.lock = std::make_unique<LockLeftBehind>(run.sensor->portPath());
    run.cli = std::make_unique<CliProcess>(std::vector<std::string>{"record", "--port", run.sensor->portPath(),
                                                                       "--interval", "51", "--out", run.file});
    run.lock->pid = run.cli->pid();
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) {
    // Polling, and some lines in the file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((run.sensor->readsAnswered() < 3 || Process::Slurp(run.file).size() < 60) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run.cli->Signal(run.signal);
  }
  for (Run& run : runs) {
    const std::string name = strsignal(run.signal);
    EXPECT_EQ(WaitAtMost(*run.cli, std::chrono::seconds(5)), 0) << name << ": " << run.cli->err();
    EXPECT_EQ(run.cli->out(), run.file + "\n") << name;
    EXPECT_NE(run.cli->err().find("polls "), std::string::npos) << name << ": " << run.cli->err();
    const std::string content = Process::Slurp(run.file);
    EXPECT_TRUE(content.ends_with("12.345000\r\n")) << name << ": " << content;
    ExpectPortLetGo(run.sensor->portPath(), run.held, run.cli->pid());
    ::close(run.held);
  }
}

// `movra-cli read ... | head -n 1`: the reader goes, and read ends as its
// count would have ended it.
TEST_F(CliOnSensor, AClosedOutputEndsReadAsItsCountDoes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  LockLeftBehind lock(port);
  CliProcess cli({"read", "--port", port}, {}, OutputTo(fds[1], fds[0]));
  lock.pid = cli.pid();
  ::close(fds[1]);
  std::string first;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') first += c;
  ::close(fds[0]);
  EXPECT_EQ(first, "12.345000");
  EXPECT_EQ(WaitAtMost(cli, std::chrono::seconds(5)), 0) << cli.err();
  EXPECT_TRUE(std::regex_search(cli.err(), std::regex(R"(^polls \d+, readings \d+, .* port lost 0 times\n$)")))
      << cli.err();
  ExpectPortLetGo(port, held, cli.pid());
  ::close(held);
}

// Started by a service manager or a cron wrapper with a standard
// descriptor closed (`movra-cli read --count 3 >&-`): a closed output ends
// read as its count would; with the input or the error closed, read goes
// on to its count.
TEST_F(CliOnSensor, AStandardDescriptorClosedAtStartEndsNothingButAClosedOutput) {
  struct Case {
    int closed;
    std::vector<std::string> more;
    const char* printed;
  };
  for (const Case& c : {Case{STDOUT_FILENO, {"--count", "3"}, ""}, Case{STDOUT_FILENO, {}, ""},
                        Case{STDERR_FILENO, {"--count", "3"}, "12.345000\n12.345000\n12.345000\n"},
                        Case{STDIN_FILENO, {"--count", "3"}, "12.345000\n12.345000\n12.345000\n"}}) {
    std::vector<std::string> args = {"read", "--port", port};
    args.insert(args.end(), c.more.begin(), c.more.end());
    LockLeftBehind lock(port);
    CliProcess cli(args, {}, [fd = c.closed] { ::close(fd); });
    lock.pid = cli.pid();
    EXPECT_EQ(WaitAtMost(cli, std::chrono::seconds(8)), 0) << "closed " << c.closed << "\n" << cli.err();
    EXPECT_EQ(cli.out(), c.printed) << "closed " << c.closed;
    if (c.closed == STDOUT_FILENO) {
      EXPECT_TRUE(std::regex_search(cli.err(), std::regex(R"(polls \d+, readings \d+, .* port lost 0 times\n$)")))
          << cli.err();
    }
  }
}

// A reader that takes nothing (asleep, stopped): the polling thread never
// waits for it, and a stop signal ends the program within a second, the
// readings it could not hand over counted. Its standard error may be stuck
// in the same pipe too.
TEST_F(CliOnSensor, AStopSignalEndsReadWithinASecondWhateverItsOutputDoes) {
  for (const bool errorsToo : {false, true}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Full from the start: one page, filled.
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string page(4096, 'x');
    while (::write(fds[1], page.data(), page.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    const int held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::uint64_t before = sensor->readsAnswered();
    LockLeftBehind lock(port);
    CliProcess cli({"read", "--port", port}, {}, OutputTo(fds[1], fds[0], errorsToo));
    lock.pid = cli.pid();
    ::close(fds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sensor->readsAnswered() < before + 10 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still polling: its output never held the polling thread up.
    const std::uint64_t polled = sensor->readsAnswered();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(sensor->readsAnswered(), polled) << "polling stopped";

    const auto signalled = std::chrono::steady_clock::now();
    cli.Signal(SIGTERM);
    EXPECT_EQ(WaitAtMost(cli, std::chrono::seconds(5)), 0) << cli.err();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1000));
    if (!errorsToo) {
      EXPECT_TRUE(std::regex_search(cli.err(), std::regex(R"(port lost 0 times, not printed [1-9]\d*\n$)")))
          << cli.err();
    }
    ::close(fds[0]);
    ExpectPortLetGo(port, held, cli.pid());
    ::close(held);
  }
}

// A reader that stalls and then takes everything gets every reading once,
// in the order served, whether a line went out from the polling thread or
// waited for the writer thread.
TEST_F(CliOnSensor, AStalledReaderGetsEveryReadingInTheOrderServed) {
  sim::SimSettings settings;
  settings.wavePeriodS = 2.0;  // a new count at every poll
  sensors.push_back(std::make_unique<sim::SimulatedSensor>(settings));
  sim::SimulatedSensor& wave = *sensors.back();
  std::mutex servedMutex;
  std::vector<std::int32_t> served;
  wave.SetServedLog([&](std::int32_t count) {
    std::lock_guard lock(servedMutex);
    served.push_back(count);
  });
  ASSERT_TRUE(wave.Start());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Full from the start: one page, filled with a line of its own.
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string filler(4095, 'x');
  filler += '\n';
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  CliProcess cli({"read", "--port", wave.portPath(), "--count", "60"}, {}, OutputTo(fds[1], fds[0]));
  ::close(fds[1]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (wave.readsAnswered() < 15 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Taken, from now on, as fast as it comes.
  std::string taken;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) taken.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(WaitAtMost(cli, std::chrono::seconds(10)), 0) << cli.err();
  std::istringstream lines(taken);
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);)
    if (line != filler.substr(0, filler.size() - 1)) printed.push_back(line);
  std::lock_guard lock(servedMutex);
  ASSERT_EQ(printed.size(), 60u) << taken;
  ASSERT_GE(served.size(), printed.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "%.6f", served[i] * 0.001);
    EXPECT_EQ(printed[i], want) << "line " << i;
  }
}

// A sink that throws at its third reading, or its third record line, as a
// sink with a fault in it would, on the engine's worker thread.
class ThrowingSink final : public IReadingSink {
 public:
  explicit ThrowingSink(bool atRecordLines) : m_atRecordLines(atRecordLines) {}
  void OnReading(const ReadingEvent&, const History&) override {
    if (!m_atRecordLines && ++m_count == 3) throw std::runtime_error("a sink's exception at the third reading");
  }
  void OnRecordLine(const RecordLineEvent&) override {
    if (m_atRecordLines && ++m_count == 3) throw std::runtime_error("a sink's exception at the third record line");
  }

 private:
  const bool m_atRecordLines;
  int m_count = 0;  // one worker's alone: the one that throws
};

// The last line of defence: an exception in a worker stops the run as a
// stop signal would, says so, and has a status of its own. The run is
// movra-cli's own session, in this process, with the throwing sink beside
// movra-cli's.
TEST_F(CliOnSensor, AnExceptionInAWorkerIsACleanStopWithItsOwnStatus) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string file = (dir / "thrown.csv").string();
  const Case cases[] = {
      {{"read", "--port", port},
       "movra-cli: the polling worker failed: a sink's exception at the third reading; stopped\n"},
      {{"record", "--port", port, "--interval", "51", "--out", file},
       "movra-cli: the recording worker failed: a sink's exception at the third record line; stopped\n"},
  };
  for (const Case& c : cases) {
    const int held = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    std::string error;
    const auto options = cli::ParseOptions(test::ShortSettle(c.args), &error);
    ASSERT_TRUE(options) << error;
    cli::RunEvents events;
    ThrowingSink throwing(c.args.front() == "record");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = cli::RunSession(*options, events, {.sink = &throwing, .publisherMessage = {}});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 7) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("polls "), std::string::npos) << "the summary: " << err;
    if (options->command == cli::Command::Record) {
      EXPECT_EQ(out, file + "\n");
    }
    ExpectPortLetGo(port, held, ::getpid());
    ::close(held);
  }
  const std::string content = Process::Slurp(file);
  EXPECT_TRUE(std::regex_match(content, std::regex(R"((\d{4}/\d+/\d+ \d+:\d+:\d+,(12\.345000|-999\.000000)\r\n){3,})")))
      << content;
}

// movra-cli killed by SIGKILL on a pseudo-terminal: the tty keeps its
// exclusive flag while the other end stays open, and the next run is told
// that the lock names an ended process, and what to do.
TEST_F(CliOnSensor, AfterASigkillTheNextRunSaysTheFlagOutlivedItsProcess) {
  LockLeftBehind lock(port);
  CliProcess killed({"read", "--port", port});
  lock.pid = killed.pid();
  ASSERT_TRUE(test::Eventually([&] { return !sensor->requests().empty(); }, std::chrono::seconds(5)));
  killed.Signal(SIGKILL);
  killed.Wait();
  std::string out, err;
  EXPECT_EQ(RunCli({"read", "--port", port, "--count", "1"}, &out, &err), 1) << err;
  EXPECT_NE(err.find("names process " + std::to_string(killed.pid()) + ", which has ended"), std::string::npos)
      << err;
  EXPECT_NE(err.find("busy: its exclusive flag outlived the process that set it"), std::string::npos) << err;
  EXPECT_TRUE(out.empty()) << out;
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
