// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_quads.h"

#include <algorithm>
#include <climits>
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

// The least integer not below num / den, den != 0; exact, where a double's
// quotient may land a hair beside a whole column.
std::int64_t CeilDiv(std::int64_t num, std::int64_t den) {
  if (den < 0) num = -num, den = -den;
  return num >= 0 ? (num + den - 1) / den : -(-num / den);
}

// The box of the quad's corners within clip, which holds every pixel
// FillQuads fills for it: its columns and rows from the least corner to
// short of the greatest.
PixelBox QuadBox(const LineQuad& q, const PixelBox& clip) {
  PixelBox box{q[0].x, q[0].y, q[0].x, q[0].y};
  for (const PixelPoint& p : q) {
    box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
    box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
  }
  box.left = std::max(box.left, clip.left), box.right = std::min(box.right, clip.right);
  box.top = std::max(box.top, clip.top), box.bottom = std::min(box.bottom, clip.bottom);
  return box;
}

}  // namespace

std::size_t PolylineQuads(const double* x, const double* y, std::size_t n, double width, const PixelBox& plot,
                          LineQuad* out) {
  const double reach = width;  // a line just outside still shows its edge
  const double half = width / 2.0;
  // A corner to the pixel grid: a pixel is filled when its point lies
  // inside.
  const auto grid = [](double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); };
  // A reading as far off as a calibration may put it lies at a pixel
  // position past what a double cuts exactly (1e300, or beyond a double's
  // range): taken in from 1e9 px, where the part of a segment inside the
  // plot moves by a millionth of a pixel, it is cut as any far point is.
  const auto near = [](double v) { return std::clamp(v, -1e9, 1e9); };
  std::size_t count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (std::isnan(x[i - 1]) || std::isnan(y[i - 1]) || std::isnan(x[i]) || std::isnan(y[i])) continue;
    double ax = near(x[i - 1]), ay = near(y[i - 1]), bx = near(x[i]), by = near(y[i]);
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
      // taken with its upper end and without its lower one. A pixel is in
      // from the first column at or right of the left crossing to the
      // last one left of the right crossing.
      std::int64_t from = 0, to = 0;
      bool crossed = false;
      for (std::size_t i = 0; i < q.size(); ++i) {
        const PixelPoint& a = q[i];
        const PixelPoint& b = q[(i + 1) % q.size()];
        if (a.y == b.y || row < std::min(a.y, b.y) || row >= std::max(a.y, b.y)) continue;
        const std::int64_t at =
            a.x + CeilDiv(static_cast<std::int64_t>(row - a.y) * (b.x - a.x), static_cast<std::int64_t>(b.y - a.y));
        if (!crossed) from = to = at, crossed = true;
        else from = std::min(from, at), to = std::max(to, at);
      }
      if (!crossed) continue;
      from = std::max<std::int64_t>(clip.left, from);
      to = std::min<std::int64_t>(clip.right, to);
      std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
      if (from < to) std::fill(line + from, line + to, value);
    }
  }
}

void CopyQuads(std::uint32_t* pixels, const std::uint32_t* source, int stride, const PixelBox& clip,
               std::span<const LineQuad> quads) {
  // Each quad's box, a few pixels more than the quad, with no outline to
  // follow.
  for (const LineQuad& q : quads) {
    const PixelBox box = QuadBox(q, clip);
    if (box.left >= box.right) continue;
    for (int row = box.top; row < box.bottom; ++row) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * stride;
      std::copy(source + at + box.left, source + at + box.right, pixels + at + box.left);
    }
  }
}

void CopyBoxes(std::uint32_t* pixels, const std::uint32_t* source, int stride, std::span<const PixelBox> boxes) {
  for (const PixelBox& box : boxes)
    for (int row = box.top; row < box.bottom; ++row) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * stride;
      std::copy(source + at + box.left, source + at + box.right, pixels + at + box.left);
    }
}

std::size_t LineBands(std::span<const LineQuad> first, std::span<const LineQuad> second, const PixelBox& clip,
                      std::span<PixelBox> out) {
  const int width = clip.right - clip.left;
  if (width <= 0 || clip.bottom <= clip.top || out.empty()) return 0;
  const int bands = static_cast<int>(std::min<std::size_t>(out.size(), static_cast<std::size_t>(width)));
  const int step = (width + bands - 1) / bands;
  std::fill_n(out.begin(), bands, PixelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN});
  const auto reach = [&](const LineQuad& q) {
    const PixelBox box = QuadBox(q, clip);
    if (box.left >= box.right || box.top >= box.bottom) return;
    for (int b = (box.left - clip.left) / step; b <= (box.right - 1 - clip.left) / step; ++b) {
      const int bandLeft = clip.left + b * step, bandRight = std::min(bandLeft + step, clip.right);
      PixelBox& o = out[static_cast<std::size_t>(b)];
      o.left = std::min(o.left, std::max(box.left, bandLeft));
      o.right = std::max(o.right, std::min(box.right, bandRight));
      o.top = std::min(o.top, box.top), o.bottom = std::max(o.bottom, box.bottom);
    }
  };
  for (const LineQuad& q : first) reach(q);
  for (const LineQuad& q : second) reach(q);
  std::size_t count = 0;
  for (int b = 0; b < bands; ++b)
    if (out[static_cast<std::size_t>(b)].left < out[static_cast<std::size_t>(b)].right)
      out[count++] = out[static_cast<std::size_t>(b)];
  return count;
}

}  // namespace movra::dialog
