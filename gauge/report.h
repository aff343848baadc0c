// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

#include "gauge.h"
#include "local_time_text.h"
#include "pictures.h"
#include "taken_readings.h"
#include "tolerance.h"

namespace movra::gauge {

// The report to hand on: one HTML file (UTF-8) that any browser opens and
// prints, without Movra: the tolerance, the statistics, the histogram and
// the run chart as SVG inside the file, drawn from the same numbers as the
// panel's pictures, and the taken readings as a table (a spreadsheet takes
// it from a copy). Headings in the panel's words, notes as the window
// writes them; every number with a point, whatever the locale.
struct ReportContent {
  WallTime made;
  std::string madeBy;  // "Movra 1.0", "movra-cli 1.0 read --port ttyUSB0"
  Tolerance tolerance;
  GaugeSummary summary;
  HistogramPicture histogram;
  RunChartPicture runChart;
  std::span<const TakenReading> rows;
  // Readings counted beyond those listed (movra-cli lists the first 100000).
  std::uint64_t unlisted = 0;
};

std::string ReportHtml(const ReportContent& content);
// The pictures alone, as the report holds them: width x height user units.
std::string HistogramSvg(const HistogramPicture& picture, int width, int height);
std::string RunChartSvg(const RunChartPicture& chart, int width, int height);

// ReportHtml into path through WriteWholeFile: all of it or, with the
// reason in *error, nothing.
bool SaveReport(const std::string& path, const ReportContent& content, std::string* error = nullptr);

// "report-2026-12-22-140307.html": the date and local time it is made.
std::string SuggestedReportName(WallTime now);

}  // namespace movra::gauge
