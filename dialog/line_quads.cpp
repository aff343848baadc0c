// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_quads.h"

#include <algorithm>
#include <cmath>

namespace movra::dialog {
namespace {

// The segment p-q cut to the rectangle (Liang-Barsky); false when none of
// it lies inside.
bool ClipSegment(double& px, double& py, double& qx, double& qy, double left, double top, double right,
                 double bottom) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = qx - px, dy = qy - py;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {px - left, right - px, py - top, bottom - py};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  qx = px + t1 * dx;
  qy = py + t1 * dy;
  px += t0 * dx;
  py += t0 * dy;
  return true;
}

}  // namespace

std::size_t PolylineQuads(const double* x, const double* y, std::size_t n, double width, const PixelBox& plot,
                          LineQuad* out) {
  const double reach = width;  // a line just outside still shows its edge
  const double half = width / 2.0;
  // A corner to the pixel grid: a pixel is filled when its point lies
  // inside.
  const auto grid = [](double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); };
  std::size_t count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    double ax = x[i - 1], ay = y[i - 1], bx = x[i], by = y[i];
    if (!ClipSegment(ax, ay, bx, by, plot.left - reach, plot.top - reach, plot.right + reach, plot.bottom + reach))
      continue;
    // From whole pixels, as a pen's line runs.
    ax = std::round(ax), ay = std::round(ay), bx = std::round(bx), by = std::round(by);
    double dx = bx - ax, dy = by - ay;
    const double length = std::hypot(dx, dy);
    if (length > 0) {
      dx /= length, dy /= length;
    } else {
      dx = 1, dy = 0;
    }
    // Along the segment and across it, half the width each.
    const double ex = dx * half, ey = dy * half, nx = -ey, ny = ex;
    LineQuad& quad = out[count++];
    quad[0] = {grid(ax - ex + nx), grid(ay - ey + ny)};
    quad[1] = {grid(bx + ex + nx), grid(by + ey + ny)};
    quad[2] = {grid(bx + ex - nx), grid(by + ey - ny)};
    quad[3] = {grid(ax - ex - nx), grid(ay - ey - ny)};
  }
  return count;
}

void FillQuads(std::uint32_t* pixels, int stride, const PixelBox& clip, std::span<const LineQuad> quads,
               std::uint32_t value) {
  for (const LineQuad& q : quads) {
    std::int32_t top = q[0].y, bottom = q[0].y;
    for (const PixelPoint& p : q) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    top = std::max<std::int32_t>(top, clip.top), bottom = std::min<std::int32_t>(bottom, clip.bottom);
    for (std::int32_t row = top; row < bottom; ++row) {
      // Where the row crosses the outline: on the edges that span it, each
      // taken with its upper end and without its lower one.
      double left = 0, right = 0;
      bool crossed = false;
      for (std::size_t i = 0; i < q.size(); ++i) {
        const PixelPoint& a = q[i];
        const PixelPoint& b = q[(i + 1) % q.size()];
        if (a.y == b.y || row < std::min(a.y, b.y) || row >= std::max(a.y, b.y)) continue;
        const double at = a.x + static_cast<double>(row - a.y) * (b.x - a.x) / (b.y - a.y);
        if (!crossed) left = right = at, crossed = true;
        else left = std::min(left, at), right = std::max(right, at);
      }
      if (!crossed) continue;
      const int from = std::max(clip.left, static_cast<int>(std::ceil(left)));
      const int to = std::min(clip.right, static_cast<int>(std::ceil(right)));
      std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
      if (from < to) std::fill(line + from, line + to, value);
    }
  }
}

}  // namespace movra::dialog
