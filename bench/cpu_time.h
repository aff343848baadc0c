// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/resource.h>

#include <cstddef>

// User plus system CPU seconds of the process (RUSAGE_SELF) or the calling
// thread (RUSAGE_THREAD).
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU nanoseconds of the calling thread for each of n runs that body makes.
template <typename Body>
double NanosecondsEach(std::size_t n, Body body) {
  const double start = CpuSeconds(RUSAGE_THREAD);
  body();
  return (CpuSeconds(RUSAGE_THREAD) - start) / static_cast<double>(n) * 1e9;
}
