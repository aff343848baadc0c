// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "histogram.h"
#include "statistics.h"
#include "tolerance.h"

namespace movra::gauge {

// What the gauge holds since its last reset, as one consistent copy.
struct GaugeSummary {
  std::uint64_t count = 0;
  std::optional<double> mean, sigma;      // sigma: sample (n - 1), from two readings on
  std::optional<double> min, max, range;  // max, min and range: the hold (run-out, TIR)
  std::optional<double> cp, cpk;          // both limits set, sigma > 0 (CapabilityOf)
  std::uint64_t below = 0, above = 0;     // readings judged outside; 0 without limits
  std::optional<Decimal> lower, upper;    // the limits all of the above are of
};

// The gauge's rules in one place for every front end: each reading is
// judged against the tolerance and goes into the hold (max, min, range)
// and the statistics, until a reset starts all of them again.
//
// What resets, and what does not: Reset does; so does a tolerance with
// other limits, since the counts outside and Cp/Cpk belong to one tolerance.
// A new connect, a reopened port or a stale spell do not: the front end
// that owns the gauge keeps it across them (a shaft's run-out measured
// across a pulled cable stays one measurement).
//
// Any thread: the polling thread feeds readings while the window's thread
// reads the summary, sets the tolerance and resets. Each call holds a lock
// for a copy of a few fields or one reading's update (a few hundred
// nanoseconds at most), never for I/O or an allocation; the histogram's
// copy (32 KiB) and the rare reading that widens or moves its cells take
// some microseconds.
class Gauge {
 public:
  void SetTolerance(const Tolerance& tolerance);
  Tolerance tolerance() const;

  // A reading the sensor sent, as the display shows it: never the time-out
  // marker (-999), never a repeat of a reading gone stale; the engine's
  // readings (IReadingSink::OnReading) are exactly these. Returns its
  // judgement (nullopt without a limit). A value that is not finite is no
  // reading: it is left out, and counts nothing.
  std::optional<Judgement> AddReading(double reading);

  void Reset();
  // With histogram, its counts too, of the same readings: a copy into one
  // made beforehand (no allocation under the lock).
  GaugeSummary Summary(ReadingHistogram* histogram = nullptr) const;

 private:
  mutable std::mutex m_mutex;  // guards everything below
  Tolerance m_tolerance;
  RunningStatistics m_statistics;
  std::uint64_t m_below = 0, m_above = 0;
  ReadingHistogram m_histogram;
};

}  // namespace movra::gauge
