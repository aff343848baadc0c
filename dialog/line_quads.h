// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace movra::dialog {

// The chart's line as both windows draw it: each segment the quad that a
// square-capped pen of the line's width strokes, filled straight into the
// chart's 32-bit pixels. A toolkit's own stroke costs far more: under wine
// a polygon fill builds a region of every quad first, and Qt's stroker
// works out the joins.

struct PixelPoint {
  std::int32_t x = 0, y = 0;
};
using LineQuad = std::array<PixelPoint, 4>;  // corners in order round a convex outline
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // the right column and bottom row out
};

// The quads of the polyline through n points (pixels), width px wide, each
// segment cut to plot's edges widened by the width (a point far outside,
// such as a reading of 1e9, lies beyond what pixel coordinates hold; one
// at an infinite position is cut as one at 1e9 px, and a segment with a
// point that is not a number is left out).
// Corners lie on the pixel grid, so a flat segment at row y covers rows
// y - 2 to y + 2 for a width of 5. Writes at most n - 1 quads to out;
// returns how many.
std::size_t PolylineQuads(const double* x, const double* y, std::size_t n, double width, const PixelBox& plot,
                          LineQuad* out);

// Fills quads with one pixel value into 32-bit pixels, top row first,
// stride pixels a row, within clip, as GDI fills a polygon: a pixel is
// inside when its point is, the top and left edges in, the bottom and right
// ones out.
void FillQuads(std::uint32_t* pixels, int stride, const PixelBox& clip, std::span<const LineQuad> quads,
               std::uint32_t value);

// Copies into pixels, from source of the same size and stride, each quad's
// box within clip, which holds every pixel FillQuads fills for it: an old
// line's ink back from the frame beneath it, where the box of the whole
// line would copy several times as many.
void CopyQuads(std::uint32_t* pixels, const std::uint32_t* source, int stride, const PixelBox& clip,
               std::span<const LineQuad> quads);

// Copies into pixels, from source of the same size and stride, each box.
void CopyBoxes(std::uint32_t* pixels, const std::uint32_t* source, int stride, std::span<const PixelBox> boxes);

// Boxes within clip that hold every pixel FillQuads fills for the quads of
// either line, one for each of out.size() bands of columns that a quad
// reaches into, as wide and as high as the quads run there; they do not
// overlap. Where the line moves they hold a fraction of the box of both
// lines: the pixels to put back and to show again. Returns how many it
// wrote to out.
std::size_t LineBands(std::span<const LineQuad> first, std::span<const LineQuad> second, const PixelBox& clip,
                      std::span<PixelBox> out);

}  // namespace movra::dialog
