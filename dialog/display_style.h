// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dialog_view.h"

namespace movra::dialog {

// How the large display (IDC_EDIT_VALUE) draws a reading, the same in every
// view: its font, how that font shrinks for a text wider than the box, and
// the colours of the judgements.

// A colour as its red, green and blue, 0 to 255.
struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// On the dialog's face (#EFEFEF in Qt, #F0F0F0 on Windows): dark green 5.2
// to 1, dark red 5.7 to 1, and for a reading no longer current a grey of
// 4.6 to 4.7 to 1, plainly lighter than the text colour and no judgement's
// hue.
inline constexpr Rgb kWithinColour{0x13, 0x73, 0x33};
inline constexpr Rgb kOutsideColour{0xB3, 0x26, 0x1E};
inline constexpr Rgb kStaleColour{0x6B, 0x6B, 0x6B};

// The chart (IDC_CHART), the same in every view: fixed axes, x over the
// history's slots (kHistoryX: the newest at 0, the left end), y in display
// units; ticks every 10 from the first multiple of 10 on either axis (x
// labels without decimals), and one black line 5 px wide.
inline constexpr double kChartXMin = -1.0, kChartXMax = 51.0;
inline constexpr double kChartYMin = -25.0, kChartYMax = 25.0;
inline constexpr int kChartTickStep = 10;
inline constexpr int kChartLineWidth = 5;  // px

// The digits' colour for a judgement; none for None, which is the view's
// own text colour.
std::optional<Rgb> JudgementColour(DisplayJudgement judgement);

// The display font as Windows makes it at 96 DPI: Arial, a 60 px character
// cell (internal leading included), 20 px average character width, weight
// 1000 (above FW_HEAVY's 900). Both sizes scale with the DPI.
inline constexpr const char* kDisplayFontFace = "Arial";
inline constexpr int kDisplayFontCell = 60;          // px at 96 DPI
inline constexpr int kDisplayFontAverageWidth = 20;  // px at 96 DPI
inline constexpr int kDisplayFontWeight = 1000;

// The gap between the box's inner edge and the text, each side, px.
inline constexpr int kDisplayTextMargin = 2;

// The size of the display font that shows a whole text within room px:
// size itself where the text fits, else the largest smaller size at which
// it does, and 1 where none does. widthAt(s) is the text's width in px in
// the font made at size s, where sizes scale the font as a whole (the cell
// and the average width alike); a font's width need not be proportional to
// its size, as hinting rounds each size on its own. The text never loses a
// character: where the box cannot hold it, the font shrinks.
int FittingFontSize(int size, double room, const std::function<double(int size)>& widthAt);

// A text that no font size holds on one line (some 60 characters and more
// at 100 %, readings of 1e52 and beyond: a calibration that far off) is
// still shown whole, broken at any character into as many lines as the box
// holds, in the largest size at which they fit its height (FittingFontSize
// over the lines' height). Where it breaks: the index of the first
// character of each line after the first, for lines at most room px wide;
// advances[i] is how far character i takes the pen (the last, how far its
// ink reaches). A character wider than the room has a line of its own.
std::vector<std::size_t> LineBreaks(std::span<const double> advances, double room);

}  // namespace movra::dialog
