// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

namespace movra::win32 {

using Quad = std::array<POINT, 4>;  // corners in order round a convex outline

// Fills quads with one pixel value into 32-bit pixels, top row first,
// stride pixels a row, within clip, as GDI fills a polygon: a pixel is
// inside when its point is, the top and left edges in, the bottom and right
// ones out. Written straight into the pixels: under wine a PolyPolygon
// builds a region of every quad first, more CPU than the rest of a reading.
void FillQuads(std::uint32_t* pixels, int stride, const RECT& clip, std::span<const Quad> quads, std::uint32_t value);

}  // namespace movra::win32
