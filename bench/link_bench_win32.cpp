// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 link's read transactions against a sensor on a COM port (under
// wine: movra-sim on a pty behind a COM mapping, see bench/link_bench_windows):
// transactions per second and the CPU time each one costs, the calling
// thread's and the whole process's (GetThreadTimes, GetProcessTimes).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sensor_transactions.h"
#include "serial_link.h"

namespace {

double Seconds(const FILETIME& kernel, const FILETIME& user) {
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 100e-9;  // 100 ns units
}

double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return Seconds(kernel, user);
}

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return Seconds(kernel, user);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: link_bench PORT [COUNT]   (the sensor at address 1, 38400 baud, none + 2 stop bits)\n",
               stderr);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
  movra::SerialLink link(argv[1], 38400, 0, 2, std::chrono::milliseconds(0));
  if (!link.Ready()) {
    std::fprintf(stderr, "link_bench: %s: %s\n", argv[1], movra::LinkStatusName(link.status()));
    return 1;
  }

  const double threadStart = ThreadCpuSeconds();
  const double processStart = ProcessCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  int readings = 0;
  for (int i = 0; i < count; ++i)
    readings += movra::ReadDisplacement(link, 1, 0.001, 1.0, 0.0).outcome == movra::ReadOutcome::Reading;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double threadCpu = ThreadCpuSeconds() - threadStart;
  const double processCpu = ProcessCpuSeconds() - processStart;

  std::printf("transactions:            %d (%d readings)\n", count, readings);
  std::printf("transactions per second: %.0f\n", count / wall);
  std::printf("mean transaction time:   %.1f us\n", wall / count * 1e6);
  std::printf("CPU per transaction:     %.1f us (caller thread)\n", threadCpu / count * 1e6);
  std::printf("CPU per transaction:     %.1f us (whole process)\n", processCpu / count * 1e6);
  std::printf("wall seconds:            %.3f\n", wall);
  return readings == count ? 0 : 1;
}
