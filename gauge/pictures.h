// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gauge.h"
#include "histogram.h"
#include "taken_readings.h"

namespace movra::gauge {

// What the gauge's two pictures show, worked out once for every front end
// and the report: each only draws these numbers on its own axes.

struct CurvePoint {
  double x = 0, y = 0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// The histogram of the readings since a reset, against the tolerance.
struct HistogramPicture {
  std::vector<HistogramBin> bins;
  // The normal curve of the mean and sigma, in readings per bin width
  // (n * width * density), over mean +- 4 sigma within the x axis; none
  // below two readings or with a sigma of 0.
  std::vector<CurvePoint> curve;
  double xMin = 0, xMax = 1;  // the x axis: the bins, the limits and the nominal
  double yMax = 1;            // the count axis, from 0: above the tallest bar and the curve
  std::optional<double> lower, upper, nominal, mean;
  std::uint64_t count = 0;
  std::uint64_t offScaleBelow = 0, offScaleAbove = 0;  // ReadingHistogram's

  friend bool operator==(const HistogramPicture&, const HistogramPicture&) = default;
};
inline constexpr int kCurvePoints = 121;
HistogramPicture HistogramPictureOf(const ReadingHistogram& histogram, const GaugeSummary& summary,
                                    const Tolerance& tolerance);

// The run chart of the taken readings, in order: x is a reading's number,
// the newest at the right, all of them however many (0.5 before the first
// to 0.5 after the last).
struct RunPoint {
  double x = 0, value = 0;
  std::optional<Judgement> judgement;  // as it was taken
  friend bool operator==(const RunPoint&, const RunPoint&) = default;
};
struct RunChartPicture {
  std::vector<RunPoint> points;
  double xMin = 0, xMax = 1;
  double yMin = 0, yMax = 1;  // the values, the limits and the nominal, and a twentieth more each way
  std::optional<double> lower, upper, nominal;

  friend bool operator==(const RunChartPicture&, const RunChartPicture&) = default;
};
RunChartPicture RunChartOf(std::span<const TakenReading> rows, const Tolerance& tolerance);
// The point nearest the pointer's x in chart units, as an index into the
// rows and the points; nullopt for no point or outside the x axis.
std::optional<std::size_t> RunPointAt(const RunChartPicture& chart, double x);
// What the status line says of a taken reading under the pointer:
// "3: 14:03:07.250 10.012000 within".
std::string RunPointText(const TakenReading& row);

// The pictures' colours, the same in both views and the report, from a
// palette that colour-blind eyes tell apart (Paul Tol's bright scheme); the
// judgement never by colour alone: bars beyond a limit are hatched, and a
// run chart's point has a shape for each judgement.
struct Rgb {
  unsigned char r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kWithinColour{0x44, 0x77, 0xAA};   // blue: bars and points within
inline constexpr Rgb kOutsideColour{0xCC, 0x33, 0x11};  // vermilion: beyond a limit, and the limits' lines
inline constexpr Rgb kUnjudgedColour{0x55, 0x55, 0x55}; // grey: no limit to judge by
inline constexpr Rgb kCurveColour{0x22, 0x22, 0x22};
inline constexpr Rgb kMeanColour{0xEE, 0x77, 0x33};     // orange
inline constexpr Rgb kNominalColour{0x00, 0x99, 0x88};  // teal
inline constexpr Rgb kRunLineColour{0xBB, 0xBB, 0xBB};  // the run chart's points joined in order

// A run chart point's mark: within a circle, above a triangle pointing up,
// below one pointing down, unjudged a square.
enum class Marker { Circle, TriangleUp, TriangleDown, Square };
Marker MarkerOf(const std::optional<Judgement>& judgement);
Rgb ColourOf(const std::optional<Judgement>& judgement);

// Tick marks at 1, 2 or 5 times a power of ten, at most `most` of them
// within [min, max], and how many decimals their labels need.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
};
Ticks NiceTicks(double min, double max, int most);
// A tick's label with a point, whatever the locale: "10.05".
std::string TickText(double value, int decimals);

}  // namespace movra::gauge
