// SPDX-License-Identifier: GPL-3.0-or-later
// What making records durable costs: the same lines written through
// RecordFile with the system's sync calls and with a sync that does
// nothing, in turn, paced as a record is (50 ms, the shortest interval),
// then as fast as they go. Per line: the CPU of the file's sync thread
// (measured on that thread, from its first call to its last), of the
// writing thread, and of the whole process; how long the syncs took, and
// the longest a line took to write (a sync must not hold it up).
//   record_sync_bench [LINES] [INTERVAL_MS] [PAIRS] [FOLDER]
// LINES 400, INTERVAL_MS 50, PAIRS 3 (medians are shown), FOLDER the
// working one (it should be on the disk the records go to: a tmpfs syncs
// for nothing).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "record_file.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  double processCpu = 0;  // s
  double writerCpu = 0;   // s
  double syncCpu = 0;     // s, the sync thread's
  double wall = 0;        // s
  long syncs = 0;         // data syncs
  double syncWall = 0;    // s, all data syncs
  double syncMax = 0;     // s, the longest
  double lineMax = 0;     // s, the longest WriteLine
};

Outcome Run(const std::string& folder, long lines, int intervalMs, bool real) {
  std::atomic<long> syncs{0};
  std::atomic<long long> syncNs{0}, syncMaxNs{0};
  std::atomic<double> threadFirst{-1}, threadLast{0};  // the sync thread's CPU clock
  movra::RecordSync sync;
  sync.call = [&](movra::RecordSync::Step step, int fd) {
    if (threadFirst < 0) threadFirst = CpuSeconds(RUSAGE_THREAD);
    if (!real) {
      threadLast = CpuSeconds(RUSAGE_THREAD);
      return 0;
    }
    const auto start = Clock::now();
    const int error = movra::RecordSync::System(step, fd);
    if (step == movra::RecordSync::Step::Data) {
      const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      ++syncs;
      syncNs += ns;
      long long seen = syncMaxNs;
      while (ns > seen && !syncMaxNs.compare_exchange_weak(seen, ns)) {
      }
    }
    threadLast = CpuSeconds(RUSAGE_THREAD);
    return error;
  };
  std::string error;
  auto file = movra::RecordFile::CreateAt(folder + "/record-sync-bench-" + std::to_string(::getpid()) + ".csv",
                                          &error, sync);
  if (!file) {
    std::fprintf(stderr, "record_sync_bench: %s\n", error.c_str());
    std::exit(1);
  }
  const std::string path = file->path();
  const double cpu0 = CpuSeconds(), writer0 = CpuSeconds(RUSAGE_THREAD);
  const auto start = Clock::now();
  auto next = start;
  double lineMax = 0;
  for (long i = 0; i < lines; ++i) {
    const auto before = Clock::now();
    if (!file->WriteLine(movra::WallClock::now(), 12.345, &error)) {
      std::fprintf(stderr, "record_sync_bench: %s\n", error.c_str());
      std::exit(1);
    }
    lineMax = std::max(lineMax, std::chrono::duration<double>(Clock::now() - before).count());
    if (intervalMs > 0) {
      next += std::chrono::milliseconds(intervalMs);
      std::this_thread::sleep_until(next);
    }
  }
  const double writer = CpuSeconds(RUSAGE_THREAD) - writer0;
  if (!file->Close(&error)) {
    std::fprintf(stderr, "record_sync_bench: %s\n", error.c_str());
    std::exit(1);
  }
  Outcome o;
  o.wall = std::chrono::duration<double>(Clock::now() - start).count();
  o.processCpu = CpuSeconds() - cpu0;
  o.writerCpu = writer;
  o.syncs = syncs;
  o.syncWall = static_cast<double>(syncNs) / 1e9;
  o.syncMax = static_cast<double>(syncMaxNs) / 1e9;
  o.syncCpu = threadFirst < 0 ? 0 : threadLast - threadFirst;
  o.lineMax = lineMax;
  std::filesystem::remove(path);
  return o;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of each figure over the runs.
Outcome Medians(const std::vector<Outcome>& runs) {
  auto of = [&](auto field) {
    std::vector<double> v;
    for (const Outcome& o : runs) v.push_back(static_cast<double>(o.*field));
    return Median(v);
  };
  Outcome m;
  m.processCpu = of(&Outcome::processCpu);
  m.writerCpu = of(&Outcome::writerCpu);
  m.syncCpu = of(&Outcome::syncCpu);
  m.wall = of(&Outcome::wall);
  m.syncs = static_cast<long>(of(&Outcome::syncs));
  m.syncWall = of(&Outcome::syncWall);
  m.syncMax = of(&Outcome::syncMax);
  m.lineMax = of(&Outcome::lineMax);
  return m;
}

void Report(const char* what, long lines, const Outcome& o) {
  std::printf("  %-23s sync thread %6.2f us, writer %6.2f us, process %6.2f us CPU a line; %ld data syncs", what,
              o.syncCpu / lines * 1e6, o.writerCpu / lines * 1e6, o.processCpu / lines * 1e6, o.syncs);
  if (o.syncs > 0) std::printf(" of %.2f ms (longest %.2f ms)", o.syncWall / o.syncs * 1e3, o.syncMax * 1e3);
  std::printf("; longest line %.3f ms\n", o.lineMax * 1e3);
}

void Compare(const std::string& folder, long lines, int interval, int pairs) {
  std::vector<Outcome> none, synced;
  for (int i = 0; i < pairs; ++i) {
    none.push_back(Run(folder, lines, interval, false));
    synced.push_back(Run(folder, lines, interval, true));
  }
  const Outcome n = Medians(none), s = Medians(synced);
  Report("a sync that does nothing", lines, n);
  Report("the system's sync", lines, s);
  std::printf("  the sync's own cost: %.2f us CPU a line on its thread; the process %+.2f us a line (medians of %d)\n",
              (s.syncCpu - n.syncCpu) / lines * 1e6, (s.processCpu - n.processCpu) / lines * 1e6, pairs);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::max(1L, std::atol(argv[1])) : 400;
  const int interval = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string folder = argc > 4 ? argv[4] : ".";

  std::printf("%ld lines every %d ms in %s, %d pairs of runs\n", lines, interval,
              std::filesystem::absolute(folder).c_str(), pairs);
  Compare(folder, lines, interval, pairs);
  // As fast as lines go: a line's cost to the writer while a sync runs
  // beside it, once a second.
  constexpr long kBurst = 200000;
  std::printf("%ld lines as fast as they go\n", kBurst);
  Compare(folder, kBurst, 0, pairs);
  return 0;
}
