// SPDX-License-Identifier: GPL-3.0-or-later
#include "quad_fill.h"

#include <algorithm>
#include <cmath>

namespace movra::win32 {

void FillQuads(std::uint32_t* pixels, int stride, const RECT& clip, std::span<const Quad> quads, std::uint32_t value) {
  for (const Quad& q : quads) {
    LONG top = q[0].y, bottom = q[0].y;
    for (const POINT& p : q) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    top = std::max(top, clip.top), bottom = std::min(bottom, clip.bottom);
    for (LONG y = top; y < bottom; ++y) {
      // Where row y crosses the outline: on the edges that span it, each
      // taken with its upper end and without its lower one.
      double left = 0, right = 0;
      bool crossed = false;
      for (std::size_t i = 0; i < q.size(); ++i) {
        const POINT& a = q[i];
        const POINT& b = q[(i + 1) % q.size()];
        if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y)) continue;
        const double x = a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (!crossed) left = right = x, crossed = true;
        else left = std::min(left, x), right = std::max(right, x);
      }
      if (!crossed) continue;
      const LONG from = std::max<LONG>(clip.left, static_cast<LONG>(std::ceil(left)));
      const LONG to = std::min<LONG>(clip.right, static_cast<LONG>(std::ceil(right)));
      if (from < to) std::fill(pixels + y * stride + from, pixels + y * stride + to, value);
    }
  }
}

}  // namespace movra::win32
