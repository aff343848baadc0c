// SPDX-License-Identifier: GPL-3.0-or-later
// The engine polling the simulated sensor (in its own process): readings per
// second against the ideal 1000 / (50 + transaction time), and the engine's
// CPU time per second while polling and while idle.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cpu_time.h"
#include "monitor_engine.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;


// Percent of one core used over the window.
template <class F>
double CpuPercent(std::chrono::milliseconds window, F&& during) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  during(window);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (CpuSeconds() - cpu) / wall * 100.0;
}

struct CountingSink final : movra::IReadingSink {
  std::atomic<std::uint64_t> shown{0};
  void OnReading(const movra::ReadingEvent&, const movra::History&) override { ++shown; }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const auto window = std::chrono::milliseconds(seconds * 1000);
  SimProcess sim("--fixed 12345");
  if (sim.port().empty()) {
    std::fputs("engine_bench: movra-sim did not start\n", stderr);
    return 1;
  }

  CountingSink sink;
  movra::EngineOptions options;
  options.commandPause = window;  // the idle-while-connected window below
  movra::MonitorEngine engine(&sink, options);

  const double idleUnconnected = CpuPercent(window, [](auto w) { std::this_thread::sleep_for(w); });

  engine.Connect(sim.port(), {38400, 0x02}, {0, 2, 0x00}, 1);
  std::this_thread::sleep_for(500ms);  // warm-up
  const auto before = engine.stats();
  const std::uint64_t shownBefore = sink.shown;
  const auto start = std::chrono::steady_clock::now();
  const double polling = CpuPercent(window, [](auto w) { std::this_thread::sleep_for(w); });
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto after = engine.stats();
  const double perSecond = static_cast<double>(sink.shown - shownBefore) / wall;
  const double transactionMs = after.meanTransactionMs;
  const double ideal = 1000.0 / (50.0 + transactionMs);

  // A command holds the link for its pause: connected, and the worker idle.
  // The first and last 200 ms are left out, where the command runs.
  double idleConnected = 0;
  {
    std::thread command([&] { engine.Zero(); });
    std::this_thread::sleep_for(200ms);
    idleConnected = CpuPercent(window - 400ms, [](auto w) { std::this_thread::sleep_for(w); });
    command.join();
  }
  engine.Stop();

  std::printf("polls: %llu, readings: %llu, time-outs: %llu\n",
              static_cast<unsigned long long>(after.polls - before.polls),
              static_cast<unsigned long long>(after.readings - before.readings),
              static_cast<unsigned long long>(after.timeouts - before.timeouts));
  std::printf("mean transaction time:     %.3f ms\n", transactionMs);
  std::printf("readings per second:       %.2f (ideal %.2f, %.2f%% of it; goal within 2%%)\n", perSecond, ideal,
              perSecond / ideal * 100.0);
  std::printf("CPU while polling:         %.3f%% of a core (goal < 0.5%%)\n", polling);
  std::printf("CPU idle, connected:       %.4f%% of a core (goal < 0.1%%)\n", idleConnected);
  std::printf("CPU idle, not connected:   %.4f%% of a core (goal < 0.1%%)\n", idleUnconnected);
  const bool ok = perSecond >= ideal * 0.98 && polling < 0.5 && idleConnected < 0.1 && idleUnconnected < 0.1;
  return ok ? 0 : 1;
}
