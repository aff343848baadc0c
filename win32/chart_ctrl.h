// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include "display_style.h"
#include "reading_sink.h"

namespace movra::win32 {

// The strip chart, control 1005 of the window class "ChartCtrl": the last
// 50 readings as one black line 5 px wide on fixed axes, x from -1 to 51
// (ticks every 10 from 0, labels without decimals), y from -25 to 25 (ticks
// every 10), the newest reading at x = 0, the left end. Drawn off screen
// and put up where it changed (GDI); it takes no input (the template disables it).

inline constexpr const wchar_t* kChartClassName = L"ChartCtrl";

// Registers the class unless it is there; before the dialog is created.
bool RegisterChartClass(HINSTANCE instance);

// Replaces the 50 points (y of slot i at x = 49 - i). A history equal to
// the one shown changes nothing; a new one is drawn at once, only where the
// old line and the new one lie (at the next paint while the chart does not
// show).
void ChartSetHistory(HWND chart, const History& history);

// How often the chart has drawn itself (at a reading or a WM_PAINT) since
// it was created.
inline constexpr UINT kChartGetPaintCount = WM_USER + 1;

// The fixed axes and the line, as every view draws them.
using dialog::kChartLineWidth;
using dialog::kChartXMax;
using dialog::kChartXMin;
using dialog::kChartYMax;
using dialog::kChartYMin;

// Where the axes' rectangle lies in a chart of that client size, with
// labels in that font.
RECT ChartPlotArea(HDC dc, const RECT& client, HFONT font);

// Draws the whole chart into dc: the frame (background, grid, axes, ticks
// and labels), which the control keeps from one paint to the next, then
// the line.
void PaintChart(HDC dc, const RECT& client, HFONT font, const History& history);
void PaintChartFrame(HDC dc, const RECT& client, HFONT font);
// The line alone, over what dc holds, cut to plot (ChartPlotArea's).
void PaintChartLine(HDC dc, const RECT& plot, const History& history);

}  // namespace movra::win32
