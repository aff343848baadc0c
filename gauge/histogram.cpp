// SPDX-License-Identifier: GPL-3.0-or-later
#include "histogram.h"

#include <algorithm>
#include <cmath>

namespace movra::gauge {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

double Units(std::int64_t millionths) { return static_cast<double>(millionths) / 1e6; }

}  // namespace

ReadingHistogram::ReadingHistogram() : m_cells(kFineCells), m_spare(kFineCells) {}

void ReadingHistogram::SetLimits(std::optional<Decimal> lower, std::optional<Decimal> upper) {
  m_lower = lower;
  m_upper = upper;
  Clear();
}

void ReadingHistogram::Clear() {
  m_count = m_offLow = m_offHigh = m_below = m_above = 0;
  std::fill(std::begin(m_band), std::end(m_band), 0);
  std::fill(m_cells.begin(), m_cells.end(), 0);
  m_any = false;
  m_width = 1;
  // A value at a lower limit is within: the cells start there. One at an
  // upper limit is within too: with that limit alone the cells start a
  // millionth above it, so that none holds both sides.
  m_anchor = m_lower ? m_lower->millionths : m_upper ? m_upper->millionths + 1 : 0;
}

void ReadingHistogram::Add(double reading, std::optional<std::int64_t> shown) {
  if (!shown && !(std::fabs(reading) >= 1e12)) return;  // not a number
  ++m_count;
  if (m_lower && m_upper) {
    if (!shown) {
      ++(reading < 0 ? m_below : m_above);
      return;
    }
    const std::int64_t low = m_lower->millionths, high = m_upper->millionths;
    if (*shown < low) ++m_below;
    else if (*shown > high) ++m_above;
    else {
      // (v - low) * 10 stays below 2^63: limits have at most nine digits
      // before the point, readings here lie between them.
      const std::int64_t band = high - low;
      const std::int64_t bin = band == 0 ? 0 : (*shown - low) * kBandBins / band;
      ++m_band[std::min<std::int64_t>(bin, kBandBins - 1)];
    }
    return;
  }
  if (!shown) {
    ++(reading < 0 ? m_offLow : m_offHigh);
    return;
  }
  const std::int64_t cell = FloorDiv(*shown - m_anchor, m_width);
  if (!m_any) {
    m_any = true;
    m_first = cell - kFineCells / 2;
    m_lowCell = m_highCell = cell;
    m_min = m_max = *shown;
  }
  m_min = std::min(m_min, *shown);
  m_max = std::max(m_max, *shown);
  if (cell < m_first || cell >= m_first + kFineCells) {
    PlaceCell(cell);
  } else {
    m_lowCell = std::min(m_lowCell, cell);
    m_highCell = std::max(m_highCell, cell);
  }
  ++m_cells[static_cast<std::size_t>(FloorDiv(*shown - m_anchor, m_width) - m_first)];
}

// The cells made to hold cell as well: as wide as they must (tenfold steps)
// for all the cells held and it, centred on them, the counts merged.
void ReadingHistogram::PlaceCell(std::int64_t cell) {
  const std::int64_t low = std::min(m_lowCell, cell), high = std::max(m_highCell, cell);
  std::int64_t factor = 1;
  while (FloorDiv(high, factor) - FloorDiv(low, factor) + 1 > kFineCells) factor *= 10;
  const std::int64_t newLow = FloorDiv(low, factor), newHigh = FloorDiv(high, factor);
  const std::int64_t newFirst = newLow - (kFineCells - (newHigh - newLow + 1)) / 2;
  std::fill(m_spare.begin(), m_spare.end(), 0);
  for (std::int64_t c = m_lowCell; c <= m_highCell; ++c)
    m_spare[static_cast<std::size_t>(FloorDiv(c, factor) - newFirst)] += m_cells[static_cast<std::size_t>(c - m_first)];
  m_cells.swap(m_spare);
  m_width *= factor;
  m_first = newFirst;
  m_lowCell = newLow;
  m_highCell = newHigh;
}

std::int64_t ReadingHistogram::DataBinWidth() const {
  const std::uint64_t n = m_count - m_offLow - m_offHigh;
  const int bins = std::clamp(static_cast<int>(std::ceil(std::log2(static_cast<double>(std::max<std::uint64_t>(n, 1))))) + 1,
                              kFewestDataBins, kMostDataBins);
  const double wanted = static_cast<double>(m_max - m_min) / bins;
  // 1, 2 or 5 times a power of ten, and never narrower than a cell: then a
  // bin is a whole number of cells, aligned as they are.
  for (std::int64_t decade = m_width;; decade *= 10)
    for (const std::int64_t step : {1, 2, 5})
      if (static_cast<double>(step * decade) >= wanted) return step * decade;
}

double ReadingHistogram::BinWidth() const {
  if (m_count == 0) return 0;
  if (m_lower && m_upper) return Units(m_upper->millionths - m_lower->millionths) / kBandBins;
  return m_any ? Units(DataBinWidth()) : 0;
}

std::vector<HistogramBin> ReadingHistogram::Bins() const {
  std::vector<HistogramBin> bins;
  if (m_count == 0) return bins;
  if (m_lower && m_upper) {
    const std::int64_t low = m_lower->millionths, high = m_upper->millionths;
    // Limits alike (a band of zero width) still give three bars, drawn a
    // thousandth of a display unit wide.
    const double width = high == low ? 1e-3 : Units(high - low) / kBandBins;
    const double from = Units(low), to = Units(high);
    bins.push_back({from - width, from, m_below, Judgement::Below, true});
    if (high == low) {
      bins.push_back({from, from + width, m_band[0], Judgement::Within, false});
      bins.push_back({from + width, from + 2 * width, m_above, Judgement::Above, true});
      return bins;
    }
    for (int i = 0; i < kBandBins; ++i)
      bins.push_back({Units(low + (high - low) * i / kBandBins), Units(low + (high - low) * (i + 1) / kBandBins),
                      m_band[i], Judgement::Within, false});
    bins.push_back({to, to + width, m_above, Judgement::Above, true});
    return bins;
  }
  if (!m_any) return bins;
  const std::int64_t width = DataBinWidth(), cellsPerBin = width / m_width;
  const std::int64_t firstBin = FloorDiv(m_lowCell, cellsPerBin), lastBin = FloorDiv(m_highCell, cellsPerBin);
  // Drawn from the limit itself; the cells of an upper limit alone start a
  // millionth above it.
  const std::int64_t edge = m_lower ? m_anchor : m_upper ? m_anchor - 1 : 0;
  for (std::int64_t b = firstBin; b <= lastBin; ++b) {
    std::optional<Judgement> judgement;
    if (m_lower) judgement = b < 0 ? Judgement::Below : Judgement::Within;
    else if (m_upper) judgement = b < 0 ? Judgement::Within : Judgement::Above;
    bins.push_back({Units(edge + b * width), Units(edge + (b + 1) * width), 0, judgement, false});
  }
  for (std::int64_t c = m_lowCell; c <= m_highCell; ++c)
    bins[static_cast<std::size_t>(FloorDiv(c, cellsPerBin) - firstBin)].count +=
        m_cells[static_cast<std::size_t>(c - m_first)];
  return bins;
}

}  // namespace movra::gauge
