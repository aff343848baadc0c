// SPDX-License-Identifier: GPL-3.0-or-later
// The scan for a sensor of unknown settings against movra-sim (a process of
// its own) on a pty, at each baud rate: the time to the first hit when the
// sensor is at the connect controls' settings, when it is at address 1 at
// another line than theirs, and the time of a whole port (9 lines x 255
// addresses), with the share of each rate. Open and settle pause included.
// Goals: a first hit within 1 s, a whole port within 60 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "line_settings.h"
#include "sensor_scan.h"
#include "sim_process.h"

namespace {

using movra::Clock;
using Seconds = std::chrono::duration<double>;

// The time from the scan's start to the first sensor it reports.
double FirstHit(const std::string& port, const movra::ScanStart& start) {
  movra::ScanOptions options;
  options.start = start;
  options.stopAtFirst = true;
  const auto begin = Clock::now();
  Clock::time_point hit{};
  options.found = [&](const movra::FoundSensor&) { hit = Clock::now(); };
  movra::ScanCancel cancel;
  movra::ScanPorts({port}, options, cancel);
  if (hit == Clock::time_point{}) return -1;
  return Seconds(hit - begin).count();
}

double Worst(const std::vector<double>& runs) { return *std::max_element(runs.begin(), runs.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  bool ok = true;
  std::printf("%-7s %-28s %-28s\n", "baud", "first hit, current settings", "first hit, address 1");
  for (int row = 0; row < static_cast<int>(std::size(movra::kBaudRates)); ++row) {
    const movra::BaudRate& rate = movra::kBaudRates[row];
    // The sensor at this rate, no parity and two stop bits, address 1.
    SimProcess sim("--fixed 1000 --baud-code " + std::to_string(rate.code) + " --parity-code 0");
    if (sim.port().empty()) return 1;
    std::vector<double> current, addressOne;
    for (int i = 0; i < repeats; ++i) {
      current.push_back(FirstHit(sim.port(), {row, 0, 1, std::nullopt}));
      // The connect controls elsewhere: another rate, odd parity, address 5.
      addressOne.push_back(FirstHit(sim.port(), {(row + 1) % 3, 1, 5, std::nullopt}));
    }
    const double c = Worst(current), a = Worst(addressOne);
    ok = ok && c > 0 && c <= 1.0 && a > 0 && a <= 1.0;
    std::printf("%-7u worst %.3f s of %d runs       worst %.3f s of %d runs\n", rate.rate, c, repeats, a, repeats);
  }

  // A whole port: nobody answers (the sensor at address 255 is the last try).
  SimProcess sim("--fixed 1000 --address 255 --baud-code 0 --parity-code 2");
  if (sim.port().empty()) return 1;
  movra::ScanOptions options;
  options.start = {movra::kDefaultBaudRow, movra::kDefaultPresetRow, 1, std::nullopt};
  Seconds perRate[std::size(movra::kBaudRates)] = {};
  int lastRow = -1;
  Clock::time_point lastAt{};
  const auto begin = Clock::now();
  options.progress = [&](const movra::ScanProgress& p) {
    const auto now = Clock::now();
    if (lastRow >= 0) perRate[lastRow] += now - lastAt;
    lastRow = p.trying.baudRow;
    lastAt = now;
  };
  movra::ScanCancel cancel;
  const auto results = movra::ScanPorts({sim.port()}, options, cancel);
  const auto end = Clock::now();
  if (lastRow >= 0) perRate[lastRow] += end - lastAt;
  const double whole = Seconds(end - begin).count();
  const bool found = !results.empty() && results[0].found.size() == 1;
  ok = ok && found && whole <= 60.0;
  std::printf("whole port: %zu tries in %.1f s (goal 60 s)%s\n", results.empty() ? 0 : results[0].tried, whole,
              found ? ", the sensor at address 255 found last" : ", THE SENSOR WAS NOT FOUND");
  for (int row = 0; row < static_cast<int>(std::size(movra::kBaudRates)); ++row)
    std::printf("  at %5u baud: 765 tries in %.1f s (%.1f ms a try; answer wait %.1f ms)\n",
                movra::kBaudRates[row].rate, perRate[row].count(), perRate[row].count() / 765 * 1e3,
                std::chrono::duration<double, std::milli>(movra::AnswerWait(movra::kBaudRates[row].rate)).count());
  return ok ? 0 : 1;
}
