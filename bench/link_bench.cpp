// SPDX-License-Identifier: GPL-3.0-or-later
// Read transactions against the simulated sensor on a pty: transactions per
// second and the CPU time each one costs the calling thread (getrusage).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cpu_time.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "simulated_sensor.h"

// Starts the simulated sensor, opens a link to its port and runs the reads back to back, then
// prints the figures and turns them into an exit status. The sensor has to start before the link
// can open its port, and the clocks are first read once the link is ready, so setup stays out of
// the figures.
int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  movra::sim::SimSettings settings;
  settings.fixedCount = 12345;
  movra::sim::SimulatedSensor sensor(settings);
  if (!sensor.Start()) return 1;
  movra::SerialLink link(sensor.portPath(), 38400, 0, 2, std::chrono::milliseconds(0));
  if (!link.Ready()) return 1;

  const double threadStart = CpuSeconds(RUSAGE_THREAD);
  const double processStart = CpuSeconds(RUSAGE_SELF);
  const auto wallStart = std::chrono::steady_clock::now();
  // Each outcome adds 1 for a reading and 0 otherwise; a failed read does not end the loop, and
  // its time still counts.
  int readings = 0;
  for (int i = 0; i < count; ++i)
    readings += movra::ReadDisplacement(link, 1, 0.001f, 1.0f, 0.0f).outcome == movra::ReadOutcome::Reading;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double threadCpu = CpuSeconds(RUSAGE_THREAD) - threadStart;
  const double processCpu = CpuSeconds(RUSAGE_SELF) - processStart;

  std::printf("transactions:            %d (%d readings)\n", count, readings);
  std::printf("transactions per second: %.0f\n", count / wall);
  std::printf("mean transaction time:   %.1f us\n", wall / count * 1e6);
  std::printf("CPU per transaction:     %.1f us (caller thread; goal < 100 us)\n", threadCpu / count * 1e6);
  std::printf("CPU per transaction:     %.1f us (whole process, simulated sensor included)\n",
              processCpu / count * 1e6);
  // One missed reading fails the run, as does CPU at or over the goal: 5000 transactions must use
  // under 0.5 s of this thread.
  return readings == count && threadCpu / count < 100e-6 ? 0 : 1;
}
