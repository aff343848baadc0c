// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "decimal.h"

namespace movra::gauge {

// Count, mean, sample standard deviation, min, max and range of readings,
// updated one reading at a time in constant memory. The mean and the sum of
// squared deviations follow Welford's update, which stays exact where the
// sum of squares cancels: a million readings of 12345.678 +- 0.003 lose
// every digit of their variance in the sum of squares, and none here. The
// update runs on the deviations from the first reading, so that the mean
// does not drift by the rounding of 12345.678 a million times over.
//
// A plain value for one thread; Gauge guards one for many.
class RunningStatistics {
 public:
  // A finite value; the caller leaves out everything that is no reading.
  void Add(double reading);
  void Reset() { *this = RunningStatistics(); }

  std::uint64_t count() const { return m_count; }
  // nullopt for no reading.
  std::optional<double> mean() const;
  std::optional<double> min() const;
  std::optional<double> max() const;
  // max - min as the display shows them, so that the three shown values
  // agree to the last digit; 0 for one reading.
  std::optional<double> range() const;
  // The sample standard deviation (n - 1): nullopt below two readings.
  std::optional<double> sigma() const;

 private:
  std::uint64_t m_count = 0;
  double m_origin = 0;   // the first reading
  double m_mean = 0;     // of the deviations from the origin
  double m_squares = 0;  // sum of squared deviations from the mean
  double m_min = 0, m_max = 0;
};

// Process capability against both limits: Cp = (upper - lower) / 6 sigma,
// Cpk = min(upper - mean, mean - lower) / 3 sigma. Each is nullopt, not
// infinite, when it is undefined: a limit absent, no sigma (fewer than two
// readings) or a sigma of 0 (all readings alike).
struct Capability {
  std::optional<double> cp, cpk;
};
Capability CapabilityOf(std::optional<double> mean, std::optional<double> sigma, std::optional<Decimal> lower,
                        std::optional<Decimal> upper);

}  // namespace movra::gauge
