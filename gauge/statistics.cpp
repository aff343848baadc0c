// SPDX-License-Identifier: GPL-3.0-or-later
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace movra::gauge {

void RunningStatistics::Add(double reading) {
  if (++m_count == 1) {
    m_origin = m_min = m_max = reading;
  } else {
    m_min = std::min(m_min, reading);
    m_max = std::max(m_max, reading);
  }
  // Near the origin the deviations are small and exact (12345.679 - 12345.678
  // loses nothing), so the running mean's rounding is that of a small number.
  const double x = reading - m_origin;
  const double delta = x - m_mean;
  m_mean += delta / static_cast<double>(m_count);
  // delta times the deviation from the new mean: never negative, and exactly
  // 0 while every reading is the same.
  m_squares += delta * (x - m_mean);
}

std::optional<double> RunningStatistics::mean() const {
  if (m_count == 0) return std::nullopt;
  return m_origin + m_mean;
}

std::optional<double> RunningStatistics::min() const {
  if (m_count == 0) return std::nullopt;
  return m_min;
}

std::optional<double> RunningStatistics::max() const {
  if (m_count == 0) return std::nullopt;
  return m_max;
}

std::optional<double> RunningStatistics::range() const {
  if (m_count == 0) return std::nullopt;
  const auto shownMax = ShownMillionths(m_max), shownMin = ShownMillionths(m_min);
  if (!shownMax || !shownMin) return m_max - m_min;
  // Below 2 * 10^12 millionths, exact as a double; the division rounds to
  // the double nearest the shown difference, which "%f" shows as it is.
  return static_cast<double>(*shownMax - *shownMin) / 1e6;
}

std::optional<double> RunningStatistics::sigma() const {
  if (m_count < 2) return std::nullopt;
  return std::sqrt(m_squares / static_cast<double>(m_count - 1));
}

Capability CapabilityOf(std::optional<double> mean, std::optional<double> sigma, std::optional<Decimal> lower,
                        std::optional<Decimal> upper) {
  if (!mean || !sigma || !lower || !upper || !(*sigma > 0)) return {};
  const double low = ToDouble(*lower), high = ToDouble(*upper);
  Capability c{(high - low) / (6 * *sigma), std::min(high - *mean, *mean - low) / (3 * *sigma)};
  // A sigma so small that the ratio overflows says no more than a sigma of 0.
  if (!std::isfinite(*c.cp) || !std::isfinite(*c.cpk)) return {};
  return c;
}

}  // namespace movra::gauge
