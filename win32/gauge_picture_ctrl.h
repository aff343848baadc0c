// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "pictures.h"

namespace movra::win32 {

// The gauge panel's pictures, controls of the window class "MovraPicture":
// the histogram (IDC_GAUGE_HISTOGRAM) or the run chart (any other ID) of
// gauge/pictures.h, drawn with GDI off screen and put up whole when they
// change (at most four times a second) or the system asks for a paint.
// Bars within are solid blue, bars beyond a limit vermilion and hatched,
// unjudged grey; run chart points a circle (within), a triangle up (above)
// or down (below), a square (unjudged); the limits dashed, the nominal
// dotted, the mean solid orange. Sizes follow the panel's font, so they
// grow at 150 %.

inline constexpr const wchar_t* kPictureClassName = L"MovraPicture";

// Registers the class unless it is there; before the panel is created.
bool RegisterPictureClass(HINSTANCE instance);

void PictureShowHistogram(HWND picture, const gauge::HistogramPicture& histogram);
void PictureShowRunChart(HWND picture, const gauge::RunChartPicture& chart);
// The run chart's pointer in chart units, nullopt when it leaves the axes.
void PictureOnPointer(HWND picture, std::function<void(std::optional<double> x)> handler);

// How often the picture has drawn itself since it was created.
inline constexpr UINT kPictureGetPaintCount = WM_USER + 1;

// Draws the whole picture into dc, as the control does; returns the axes'
// rectangle the data lies in.
RECT PaintHistogram(HDC dc, const RECT& client, HFONT font, const gauge::HistogramPicture& histogram);
RECT PaintRunChart(HDC dc, const RECT& client, HFONT font, const gauge::RunChartPicture& chart);

}  // namespace movra::win32
