// SPDX-License-Identifier: GPL-3.0-or-later
// Fault-injection soak: movra-sim serves at random noise, wrong CRCs,
// exception answers, answers just inside and just past 200 ms, stale address
// bytes, silence and a pulled and re-plugged port, while movra-cli records
// at 51 ms. Every recorded reading must be one the sensor served (or the
// time-out marker), no line cut, times never going back, memory flat and the
// CPU low. MOVRA_SOAK_SECONDS sets the length (20 s; bench/soak runs 600).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

#include "process.h"
#include "number_text.h"
#include "sensor_transactions.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::Process;

struct Usage {
  long rssKiB = 0;
  double cpuSeconds = 0;
};

Usage Sample(pid_t pid) {
  Usage u;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) u.rssKiB = std::atol(line.c_str() + 6);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  const auto close = all.rfind(')');
  if (close == std::string::npos) return u;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) {
      stime = std::stoul(field);
      break;
    }
  }
  u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return u;
}

TEST(Soak, EveryRecordedReadingIsOneTheSensorServed) {
  const char* env = std::getenv("MOVRA_SOAK_SECONDS");
  const int seconds = env ? std::max(10, std::atoi(env)) : 20;
  char base[] = "/tmp/mvXXXXXX";  // short: the port name must fit in 23 bytes
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::filesystem::path dir = base;
  const std::string port = (dir / "p").string();
  const std::string served = (dir / "served.txt").string();
  const std::string record = (dir / "rec.csv").string();

  Process sim(MOVRA_SIM_PATH, {"--link", port, "--random-rate", "0.3", "--seed", "7", "--log", served,
                               "--pull-every", std::to_string(std::max(5, seconds / 3)), "--pulled-for", "1500"});
  for (int i = 0; i < 100 && !std::filesystem::exists(port); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(std::filesystem::exists(port));

  Process cli(MOVRA_CLI_PATH,
              {"record", "--port", port, "--interval", "51", "--duration", std::to_string(seconds), "--out", record});
  std::vector<Usage> samples;
  const auto start = std::chrono::steady_clock::now();
  while (::waitpid(cli.pid(), nullptr, WNOHANG) == 0) {
    const Usage u = Sample(cli.pid());
    if (u.rssKiB > 0) samples.push_back(u);
    std::this_thread::sleep_for(500ms);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // waitpid above reaped it; the status was 0 if the record file was named.
  const std::string out = cli.out();
  const std::string err = cli.err();
  sim.Signal(SIGTERM);
  sim.Wait();
  EXPECT_EQ(out, record + "\n") << err;

  // What the sensor served, as the window would show it.
  std::set<std::string> servedTexts;
  {
    std::ifstream in(served);
    for (long count; in >> count;) {
      const double v = DecodeDisplacement(count < 0 ? 1 : 0, static_cast<std::uint32_t>(std::labs(count)), 0.001,
                                          1.0, 0.0);
      servedTexts.insert(FormatFixed(v));
    }
  }
  ASSERT_FALSE(servedTexts.empty());

  const std::string content = Process::Slurp(record);
  ASSERT_TRUE(content.ends_with("\r\n")) << "the last line is cut";
  const std::regex line(R"((\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+),(-?\d+\.\d{6}))");
  std::size_t lines = 0, readings = 0, markers = 0, foreign = 0;
  std::tuple<int, int, int, int, int, int> previous{};
  std::size_t start_ = 0;
  for (std::size_t end; (end = content.find("\r\n", start_)) != std::string::npos; start_ = end + 2) {
    const std::string text = content.substr(start_, end - start_);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << "line " << lines << ": " << text;
    const auto when = std::make_tuple(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                                      std::stoi(m[5]), std::stoi(m[6]));
    EXPECT_GE(when, previous) << "time went back at line " << lines;
    previous = when;
    const std::string value = m[7];
    if (value == "-999.000000") ++markers;
    else if (servedTexts.count(value)) ++readings;
    else ++foreign;
    ++lines;
  }
  EXPECT_EQ(foreign, 0u) << "readings the sensor never served";
  EXPECT_GT(readings, lines / 3);
  EXPECT_GT(markers, 0u);
  EXPECT_NE(err.find("lost port"), std::string::npos) << err;
  EXPECT_NE(err.find("is back"), std::string::npos) << err;

  // Memory after warm-up (the settle pause and the first seconds), and CPU.
  ASSERT_GE(samples.size(), 8u);
  long low = LONG_MAX, high = 0;
  for (std::size_t i = 8; i < samples.size(); ++i) {
    low = std::min(low, samples[i].rssKiB);
    high = std::max(high, samples[i].rssKiB);
  }
  const double cpuPercent = samples.back().cpuSeconds / wall * 100.0;
  std::printf("soak: %d s, %zu lines, %zu readings, %zu time-out lines, RSS %ld..%ld KiB after warm-up, CPU %.3f%%\n",
              seconds, lines, readings, markers, low, high, cpuPercent);
  std::printf("soak: %s", err.c_str());
  EXPECT_LE(high - low, 1024) << "RSS grew";
  EXPECT_LT(cpuPercent, 1.0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace movra
