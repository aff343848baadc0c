// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decimal.h"
#include "tolerance.h"

namespace movra::gauge {

// The band between both limits is split into this many bins of one width,
// with one bin beyond each limit for what falls outside.
inline constexpr int kBandBins = 10;
// Without both limits the bins follow the data: between 5 and 20 of them
// (Sturges' rule, log2 n + 1), of a width of 1, 2 or 5 times a power of ten.
inline constexpr int kFewestDataBins = 5, kMostDataBins = 20;

// One bar of the histogram. Its readings are those whose shown value (the
// display's millionths) lies between from and to: from included and to not,
// except the band's last bin, which holds the upper limit, and bins beyond
// an upper limit alone, which hold (from, to]. A bin beyond a limit ("open")
// holds everything on that side however far, drawn one band bin wide.
struct HistogramBin {
  double from = 0, to = 0;  // display units
  std::uint64_t count = 0;
  // The judgement of every reading in it; nullopt without a limit.
  std::optional<Judgement> judgement;
  bool open = false;

  friend bool operator==(const HistogramBin&, const HistogramBin&) = default;
};

// The readings since a reset as counts, for the histogram: exact counts of
// the readings as the display shows them, in constant memory however many
// there are, and no allocation per reading.
//
// With both limits the band's bins and the two beyond are counted as they
// come. Otherwise fine cells (4096 of a width of a power of ten millionths,
// aligned on the limit when there is one) keep the counts; a reading beyond
// them widens the cells tenfold, or moves them, so that the bins, each a
// whole number of cells, are counted exactly from them. A reading too large
// for the display's millionths (10^12 and more) lies beyond every bin and
// limit on its sign's side: it counts in the bin beyond that limit, or in
// offScale.
//
// A plain value for one thread; Gauge guards one for many. Copying into an
// existing one allocates nothing.
class ReadingHistogram {
 public:
  ReadingHistogram();

  // The limits the bins are made for; clears the counts.
  void SetLimits(std::optional<Decimal> lower, std::optional<Decimal> upper);
  void Add(double reading) { Add(reading, ShownMillionths(reading)); }
  // The same with its shown millionths (ShownMillionths) worked out already.
  void Add(double reading, std::optional<std::int64_t> shown);
  void Clear();

  std::uint64_t count() const { return m_count; }
  // The bins left to right; none before the first reading.
  std::vector<HistogramBin> Bins() const;
  // The width of the band's bins, or of the data's, in display units; 0
  // without bins.
  double BinWidth() const;
  // Readings beyond the data's bins (without a limit on their side).
  std::uint64_t offScaleBelow() const { return m_offLow; }
  std::uint64_t offScaleAbove() const { return m_offHigh; }

  static constexpr std::int64_t kFineCells = 4096;

 private:
  void PlaceCell(std::int64_t cell);
  std::int64_t DataBinWidth() const;  // millionths

  std::optional<Decimal> m_lower, m_upper;
  std::uint64_t m_count = 0;
  std::uint64_t m_offLow = 0, m_offHigh = 0;
  // Both limits: counts below, in the band's bins and above.
  std::uint64_t m_below = 0, m_above = 0;
  std::uint64_t m_band[kBandBins] = {};
  // The fine cells: cell c holds shown values v with
  // floor((v - m_anchor) / m_width) == c; m_cells[0] is cell m_first.
  std::int64_t m_anchor = 0;
  std::int64_t m_width = 1;
  std::int64_t m_first = 0;
  bool m_any = false;               // a reading in the cells
  std::int64_t m_lowCell = 0, m_highCell = 0;
  std::int64_t m_min = 0, m_max = 0;  // shown millionths in the cells
  std::vector<std::uint64_t> m_cells, m_spare;
};

}  // namespace movra::gauge
