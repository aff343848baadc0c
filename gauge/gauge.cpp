// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge.h"

#include <cmath>

namespace movra::gauge {

// New limits restart the statistics and the outside counts, which were judged by the old ones.
// With the same limits the counts go on, and only the stored tolerance is replaced.
void Gauge::SetTolerance(const Tolerance& tolerance) {
  std::lock_guard lock(m_mutex);
  if (!tolerance.SameLimits(m_tolerance)) {
    m_statistics.Reset();
    m_below = m_above = 0;
    m_histogram.SetLimits(tolerance.lower(), tolerance.upper());
  }
  m_tolerance = tolerance;
}

Tolerance Gauge::tolerance() const {
  std::lock_guard lock(m_mutex);
  return m_tolerance;
}

std::optional<Judgement> Gauge::AddReading(double reading) {
  if (!std::isfinite(reading)) return std::nullopt;
  // The display's digits once, for the judgement and the histogram.
  const auto shown = ShownMillionths(reading);
  std::lock_guard lock(m_mutex);
  // Judged by the digits on the display: 9.0227046 counts as 9022705 millionths. From 10^12 up
  // there is no such integer, and the double itself is judged.
  const auto judgement = shown ? m_tolerance.JudgeShown(*shown) : m_tolerance.Judge(reading);
  m_statistics.Add(reading);
  m_histogram.Add(reading, shown);
  // Without a judgement neither comparison holds, so nothing is counted as outside.
  if (judgement == Judgement::Below) ++m_below;
  if (judgement == Judgement::Above) ++m_above;
  return judgement;
}

void Gauge::Reset() {
  std::lock_guard lock(m_mutex);
  m_statistics.Reset();
  m_below = m_above = 0;
  m_histogram.Clear();
}

// Only copying happens under the lock; the figures are worked out afterwards from that copy, so
// AddReading is not held up and Cp and Cpk use limits and readings of the same moment.
GaugeSummary Gauge::Summary(ReadingHistogram* histogram) const {
  RunningStatistics statistics;
  GaugeSummary s;
  {
    std::lock_guard lock(m_mutex);
    statistics = m_statistics;
    s.below = m_below;
    s.above = m_above;
    s.lower = m_tolerance.lower();
    s.upper = m_tolerance.upper();
    if (histogram) *histogram = m_histogram;
  }
  s.count = statistics.count();
  s.mean = statistics.mean();
  s.sigma = statistics.sigma();
  s.min = statistics.min();
  s.max = statistics.max();
  s.range = statistics.range();
  const Capability capability = CapabilityOf(s.mean, s.sigma, s.lower, s.upper);
  s.cp = capability.cp;
  s.cpk = capability.cpk;
  return s;
}

}  // namespace movra::gauge
