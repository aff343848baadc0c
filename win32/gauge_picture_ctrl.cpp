// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_picture_ctrl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "back_buffer.h"
#include "dialog_layout.h"
#include "window_text.h"

namespace movra::win32 {
namespace {

using gauge::Judgement;

// Draws a histogram or a run chart with GDI and wraps the drawing in a window class that keeps the
// finished picture in a bitmap. PaintHistogram and PaintRunChart both start with PaintFrame, which
// draws the axes and returns the mapping from chart units to pixels that places the data. Each
// window owns a PictureState from WM_NCCREATE to WM_NCDESTROY. The PictureShow functions store new
// data there and go through Redraw and Render, while WM_PAINT copies the bitmap as long as it is
// current. The axes' rectangle of the last drawing turns pointer positions back into chart units.
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kAxis = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(220, 220, 220);

COLORREF Ref(gauge::Rgb c) { return RGB(c.r, c.g, c.b); }

// One for each window, reached through State. The histogram flag picks which of bars and run is
// drawn.
struct PictureState {
  bool histogram = false;
  gauge::HistogramPicture bars;
  gauge::RunChartPicture run;
  std::function<void(std::optional<double>)> onPointer;
  BackBuffer buffer;
  bool drawn = false;  // the buffer holds the picture as it is now
  // Empty until the first drawing, which WM_MOUSEMOVE treats as a pointer outside the axes.
  RECT plot{};         // the axes' rectangle drawn last
  // True while a WM_MOUSELEAVE is on order; the system sends one for each request.
  bool tracking = false;
  LONG paints = 0;
};

// Null before WM_NCCREATE and after WM_NCDESTROY, so callers test it.
PictureState* State(HWND hwnd) { return reinterpret_cast<PictureState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The control keeps no font of its own and follows the dialog's; with none set the painters fall
// back to a stock font.
HFONT ParentFont(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0)); }

// Chart units onto the axes' rectangle, y upwards.
struct Frame {
  RECT plot;
  // Each maximum must differ from its minimum, as both mappings divide by the span.
  double xMin, xMax, yMin, yMax;
  int x(double v) const {
    // With the plot from 50 to 250 and x from 10 to 20, 12 lands at 50 + 0.2 * 200 = 90. Values
    // outside the range are not clamped; the painters clip instead.
    return plot.left + static_cast<int>(std::lround((v - xMin) / (xMax - xMin) * (plot.right - plot.left)));
  }
  int y(double v) const {
    // Subtracted from the bottom, since pixels count downwards: with the plot from 20 to 180 and y
    // from 0 to 8, 2 lands at 180 - 0.25 * 160 = 140.
    return plot.bottom - static_cast<int>(std::lround((v - yMin) / (yMax - yMin) * (plot.bottom - plot.top)));
  }
};

SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A pen as wide as width px, solid, dashed or dotted at that width.
HPEN Pen(COLORREF colour, int width, DWORD style) {
  LOGBRUSH brush{BS_SOLID, colour, 0};
  // Geometric, because a cosmetic pen is one pixel wide. Flat caps keep the dashes from growing
  // into their gaps. The caller deletes the pen.
  return ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT, static_cast<DWORD>(width), &brush, 0, nullptr);
}

// The frame: background, title, the axes' box with ticks, labels and a
// grid. Returns the frame the data is drawn in.
Frame PaintFrame(HDC dc, const RECT& client, const std::string& title, double xMin, double xMax, double yMin,
                 double yMax, bool wholeX, bool wholeY) {
  // Labels and the gaps of the dotted grid then leave what lies under them. The mode stays set for
  // the caller.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kAxis);
  const HBRUSH white = CreateSolidBrush(kBackground);
  FillRect(dc, &client, white);
  DeleteObject(white);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int h = metrics.tmHeight;

  auto ticks = [](double min, double max, int most, bool whole) {
    gauge::Ticks t = gauge::NiceTicks(min, max, most);
    // Steps of 0.5 from 0 to 2 would leave 0, 1 and 2. The tolerance of 1e-9 keeps whole numbers
    // that carry a rounding error.
    if (whole) {
      // Counts and reading numbers: whole numbers only.
      t.values.erase(std::remove_if(t.values.begin(), t.values.end(),
                                    [](double v) { return std::fabs(v - std::round(v)) > 1e-9; }),
                     t.values.end());
      t.decimals = 0;
    }
    return t;
  };
  // The y ticks come first: their widest label sets the plot's left edge, and the plot's width
  // then limits the x ticks. A height of 300 with h at 14 allows (300 - 42) / 28, so 9 ticks.
  const gauge::Ticks yTicks = ticks(yMin, yMax, std::max(2, static_cast<int>((client.bottom - 3 * h) / (2 * h))), wholeY);
  int labelWidth = 0;
  for (double v : yTicks.values) labelWidth = std::max<int>(labelWidth, TextSize(dc, Wide(gauge::TickText(v, yTicks.decimals))).cx);
  // For a client of 400 by 300, labels 30 px wide and h at 14, this gives left 43, top 21, right
  // 386 and bottom 275.
  RECT plot{client.left + labelWidth + h / 2 + 6, client.top + h + h / 2, client.right - h, client.bottom - h - h / 2 - 4};
  // A tiny control still gets a plot of 2 px each way, so the sizes that other code scales by stay
  // positive.
  if (plot.right <= plot.left + 1) plot.right = plot.left + 2;
  if (plot.bottom <= plot.top + 1) plot.bottom = plot.top + 2;
  const Frame f{plot, xMin, xMax, yMin, yMax};
  // The labels' decimals are known only once the ticks are chosen, so xMax with six decimals gives
  // a width to plan with.
  const std::wstring sample = Wide(gauge::TickText(xMax, 6));
  // Each label gets one and a half times the sample's width: 60 px makes 90, so a plot of 343 px
  // takes 3. The inner maximum prevents a division by zero if the text measures nothing.
  const int most = std::max(2, static_cast<int>((plot.right - plot.left) / std::max<LONG>(1, TextSize(dc, sample).cx * 3 / 2)));
  const gauge::Ticks xTicks = ticks(xMin, xMax, most, wholeX);

  const std::wstring caption = Wide(title);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutW(dc, (client.left + client.right) / 2, client.top + 2, caption.c_str(), static_cast<int>(caption.size()));

  const HPEN grid = CreatePen(PS_DOT, 1, kGrid);
  const HPEN axis = CreatePen(PS_SOLID, 1, kAxis);
  const HGDIOBJ oldPen = SelectObject(dc, grid);
  for (double v : xTicks.values) Line(dc, f.x(v), plot.top, f.x(v), plot.bottom);
  for (double v : yTicks.values) Line(dc, plot.left, f.y(v), plot.right, f.y(v));
  SelectObject(dc, axis);
  // Without a hollow brush the box would fill over the grid just drawn.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Rectangle leaves out its right and bottom edges, so + 2 puts the line at plot.right + 1, one
  // pixel outside the data on each side.
  Rectangle(dc, plot.left - 1, plot.top - 1, plot.right + 2, plot.bottom + 2);
  for (double v : xTicks.values) {
    const std::wstring label = Wide(gauge::TickText(v, xTicks.decimals));
    Line(dc, f.x(v), plot.bottom + 1, f.x(v), plot.bottom + 5);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    TextOutW(dc, f.x(v), plot.bottom + 5, label.c_str(), static_cast<int>(label.size()));
  }
  for (double v : yTicks.values) {
    const std::wstring label = Wide(gauge::TickText(v, yTicks.decimals));
    Line(dc, plot.left - 5, f.y(v), plot.left - 1, f.y(v));
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutW(dc, plot.left - 6, f.y(v) - h / 2, label.c_str(), static_cast<int>(label.size()));
  }
  // A pen must be out of the DC before it is deleted.
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  DeleteObject(axis);
  return f;
}

int LineWidth(HDC dc) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The font some 14 px high at 100 % and 21 at 150 %: 2 px, then 3.
  return std::max<int>(2, (metrics.tmHeight + 3) / 7);
}

void MarkLine(HDC dc, const Frame& f, bool vertical, double at, COLORREF colour, DWORD style, int width) {
  // Written as a negated range test so that a NaN is skipped as well.
  if (vertical ? !(at >= f.xMin && at <= f.xMax) : !(at >= f.yMin && at <= f.yMax)) return;
  const HPEN pen = Pen(colour, width, style);
  const HGDIOBJ old = SelectObject(dc, pen);
  // LineTo stops short of its end point; the + 1 brings the line to the plot's last pixel.
  if (vertical) Line(dc, f.x(at), f.plot.top, f.x(at), f.plot.bottom + 1);
  else Line(dc, f.plot.left, f.y(at), f.plot.right + 1, f.y(at));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Called after PaintFrame, whose labels lie outside this region. The right and bottom edges are
// exclusive, hence the + 1. The painters' RestoreDC lifts the clip.
void Clip(HDC dc, const Frame& f) { IntersectClipRect(dc, f.plot.left, f.plot.top, f.plot.right + 1, f.plot.bottom + 1); }

}  // namespace

RECT PaintHistogram(HDC dc, const RECT& client, HFONT font, const gauge::HistogramPicture& p) {
  // Font, colours, clip and selected objects all go back at RestoreDC, so the DC can be used again
  // by the buffer or a caller.
  const int save = SaveDC(dc);
  // Selected before PaintFrame, which sizes the margins by this font.
  SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  const Frame f = PaintFrame(dc, client, "直方图 (n " + std::to_string(p.count) + ")", p.xMin, p.xMax, 0, p.yMax,
                             false, true);
  const int width = LineWidth(dc);
  Clip(dc, f);
  const HBRUSH within = CreateSolidBrush(Ref(gauge::kWithinColour));
  const HBRUSH outside = CreateHatchBrush(HS_BDIAGONAL, Ref(gauge::kOutsideColour));
  const HBRUSH unjudged = CreateSolidBrush(Ref(gauge::kUnjudgedColour));
  // The hatch's gaps white, its lines vermilion.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kBackground);
  for (const gauge::HistogramBin& bin : p.bins) {
    // An empty bin would otherwise leave a line one pixel high on the axis.
    if (bin.count == 0) continue;
    // A pixel's gap between bars.
    RECT bar{f.x(bin.from) + 1, f.y(static_cast<double>(bin.count)), f.x(bin.to), f.plot.bottom + 1};
    // The gap can use up a narrow bar: a bin from pixel 100 to 101 starts at 101 with no width and
    // is widened to end at 102.
    if (bar.right <= bar.left) bar.right = bar.left + 1;
    // The missing judgement is tested first, as the optional may be read only when it holds a
    // value.
    const HBRUSH brush = !bin.judgement ? unjudged : *bin.judgement == Judgement::Within ? within : outside;
    FillRect(dc, &bar, brush);
    if (brush == outside) {
      // Its outline too, so that a narrow hatched bar still shows.
      const HPEN pen = CreatePen(PS_SOLID, 1, Ref(gauge::kOutsideColour));
      const HGDIOBJ old = SelectObject(dc, pen);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  SetBkMode(dc, TRANSPARENT);
  DeleteObject(within);
  DeleteObject(outside);
  DeleteObject(unjudged);
  // A line needs two points. Heights above yMax are held at the top edge, so the curve runs along
  // it there.
  if (p.curve.size() > 1) {
    std::vector<POINT> points;
    points.reserve(p.curve.size());
    for (const gauge::CurvePoint& c : p.curve) points.push_back({f.x(c.x), f.y(std::min(c.y, p.yMax))});
    const HPEN pen = Pen(Ref(gauge::kCurveColour), std::max(1, width - 1), PS_SOLID);
    const HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // Drawn over bars and curve, and the mean last, so it stays visible where it meets another line.
  if (p.nominal) MarkLine(dc, f, true, *p.nominal, Ref(gauge::kNominalColour), PS_DOT, width);
  if (p.lower) MarkLine(dc, f, true, *p.lower, Ref(gauge::kOutsideColour), PS_DASH, width);
  if (p.upper) MarkLine(dc, f, true, *p.upper, Ref(gauge::kOutsideColour), PS_DASH, width);
  if (p.mean) MarkLine(dc, f, true, *p.mean, Ref(gauge::kMeanColour), PS_SOLID, width);
  RestoreDC(dc, save);
  return f.plot;
}

RECT PaintRunChart(HDC dc, const RECT& client, HFONT font, const gauge::RunChartPicture& c) {
  const int save = SaveDC(dc);
  SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  const Frame f = PaintFrame(dc, client, "取数 (" + std::to_string(c.points.size()) + ")", c.xMin, c.xMax, c.yMin,
                             c.yMax, true, false);
  const int width = LineWidth(dc);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int r = std::max<int>(4, metrics.tmHeight / 3);  // a mark's half size: 4 px at 100 %, 6 at 150 %
  Clip(dc, f);
  // Drawn before the data here, unlike in the histogram, so the points stay on top of the lines.
  if (c.nominal) MarkLine(dc, f, false, *c.nominal, Ref(gauge::kNominalColour), PS_DOT, width);
  if (c.lower) MarkLine(dc, f, false, *c.lower, Ref(gauge::kOutsideColour), PS_DASH, width);
  if (c.upper) MarkLine(dc, f, false, *c.upper, Ref(gauge::kOutsideColour), PS_DASH, width);
  if (c.points.size() > 1) {
    std::vector<POINT> points;
    points.reserve(c.points.size());
    for (const gauge::RunPoint& p : c.points) points.push_back({f.x(p.x), f.y(p.value)});
    const HPEN pen = CreatePen(PS_SOLID, 1, Ref(gauge::kRunLineColour));
    const HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // The stock DC pen and brush change colour by a call, so no object has to be made and deleted
  // for each point.
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  for (const gauge::RunPoint& p : c.points) {
    const COLORREF colour = Ref(gauge::ColourOf(p.judgement));
    SetDCPenColor(dc, colour);
    SetDCBrushColor(dc, colour);
    const int x = f.x(p.x), y = f.y(p.value);
    switch (gauge::MarkerOf(p.judgement)) {
      case gauge::Marker::Circle:
        // The exclusive edges need the + 1 to centre the mark: with x at 100 and r at 4 it covers
        // 96 to 104.
        Ellipse(dc, x - r, y - r, x + r + 1, y + r + 1);
        break;
      case gauge::Marker::TriangleUp: {
        const POINT up[] = {{x, y - r - 1}, {x + r + 1, y + r}, {x - r - 1, y + r}};
        Polygon(dc, up, 3);
        break;
      }
      case gauge::Marker::TriangleDown: {
        const POINT down[] = {{x, y + r + 1}, {x + r + 1, y - r}, {x - r - 1, y - r}};
        Polygon(dc, down, 3);
        break;
      }
      case gauge::Marker::Square:
        // A pixel smaller on each side than the circle: with x at 100 and r at 4 it covers 97 to
        // 103.
        Rectangle(dc, x - r + 1, y - r + 1, x + r, y + r);
        break;
    }
  }
  RestoreDC(dc, save);
  return f.plot;
}

namespace {

// Without a buffer the picture goes straight to dc and drawn stays false, so callers skip the copy
// and the next WM_PAINT draws again. The plot is kept either way for the pointer.
void Render(HWND hwnd, PictureState& s, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const HFONT font = ParentFont(hwnd);
  const HDC memory = s.buffer.Get(dc, client.right, client.bottom);
  const HDC target = memory ? memory : dc;
  s.plot = s.histogram ? PaintHistogram(target, client, font, s.bars) : PaintRunChart(target, client, font, s.run);
  s.drawn = memory != nullptr;
  ++s.paints;
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new PictureState;
      // The ID only sets the kind at the start; the PictureShow functions set it anew. The message
      // then goes on to DefWindowProcW, whose result lets the creation proceed.
      state->histogram = GetDlgCtrlID(hwnd) == layout::IDC_GAUGE_HISTOGRAM;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      break;
    }
    case WM_NCDESTROY:
      delete State(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;  // the paint covers it all
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      // BeginPaint and EndPaint run even without a state, as the update region would otherwise
      // bring WM_PAINT back without end.
      if (PictureState* s = State(hwnd)) {
        RECT client{};
        GetClientRect(hwnd, &client);
        // A buffer of another size than the client area is stale too.
        if (!s->drawn || s->buffer.width() != client.right || s->buffer.height() != client.bottom) Render(hwnd, *s, dc);
        if (s->drawn) BitBlt(dc, 0, 0, client.right, client.bottom, s->buffer.dc(), 0, 0, SRCCOPY);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      if (PictureState* s = State(hwnd)) {
        RECT client{};
        GetClientRect(hwnd, &client);
        // Drawn directly into the DC given, leaving the buffer, the plot and the paint count
        // alone.
        if (s->histogram) PaintHistogram(reinterpret_cast<HDC>(wParam), client, ParentFont(hwnd), s->bars);
        else PaintRunChart(reinterpret_cast<HDC>(wParam), client, ParentFont(hwnd), s->run);
      }
      return 0;
    case WM_SIZE:
      if (PictureState* s = State(hwnd)) s->drawn = false;
      // The class has no redraw styles, so the whole control is invalidated here; otherwise only
      // newly uncovered parts would be painted.
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_MOUSEMOVE:
      if (PictureState* s = State(hwnd); s && !s->histogram && s->onPointer) {
        // Asked for once until the pointer leaves; a request that failed is tried again at the
        // next move.
        if (!s->tracking) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
          s->tracking = TrackMouseEvent(&track) != FALSE;
        }
        // Signed, as a captured mouse can report negative positions: -1 would otherwise read as
        // 65535.
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        const RECT& plot = s->plot;
        if (x < plot.left || x > plot.right || y < plot.top || y > plot.bottom || plot.right <= plot.left) {
          s->onPointer(std::nullopt);
        } else {
          // The reverse of Frame::x: with the plot from 50 to 250 and x from 1 to 41, pixel 100
          // gives 1 + 50 * 40 / 200 = 11.
          s->onPointer(s->run.xMin + (x - plot.left) * (s->run.xMax - s->run.xMin) / (plot.right - plot.left));
        }
      }
      return 0;
    case WM_MOUSELEAVE:
      if (PictureState* s = State(hwnd)) {
        // Cleared so that the next move orders a new leave message.
        s->tracking = false;
        if (s->onPointer) s->onPointer(std::nullopt);
      }
      return 0;
    case kPictureGetPaintCount:
      if (PictureState* s = State(hwnd)) return s->paints;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Draws outside WM_PAINT while the window is visible, then validates it, as a pending paint would
// only repeat the copy. A hidden window just gets marked, and several pictures handed over
// meanwhile cost one drawing.
void Redraw(HWND hwnd, PictureState& s) {
  s.drawn = false;
  // At once while it shows, as the dialog hands pictures at most four
  // times a second; else at its next paint.
  if (IsWindowVisible(hwnd)) {
    const HDC dc = GetDC(hwnd);
    Render(hwnd, s, dc);
    if (s.drawn) {
      RECT client{};
      GetClientRect(hwnd, &client);
      BitBlt(dc, 0, 0, client.right, client.bottom, s.buffer.dc(), 0, 0, SRCCOPY);
    }
    ReleaseDC(hwnd, dc);
    ValidateRect(hwnd, nullptr);
  } else {
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

}  // namespace

bool RegisterPictureClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Registering the same name twice for one instance fails, so a class already there counts as
  // success.
  if (GetClassInfoExW(instance, kPictureClassName, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PictureProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPictureClassName;
  return RegisterClassExW(&wc) != 0;
}

void PictureShowHistogram(HWND picture, const gauge::HistogramPicture& histogram) {
  PictureState* s = State(picture);
  if (!s) return;
  s->histogram = true;
  // A copy, so the caller's picture need not outlive the call and later paints can use it.
  s->bars = histogram;
  Redraw(picture, *s);
}

// Works as PictureShowHistogram does. The new x range also applies to pointer moves from here on.
void PictureShowRunChart(HWND picture, const gauge::RunChartPicture& chart) {
  PictureState* s = State(picture);
  if (!s) return;
  s->histogram = false;
  s->run = chart;
  Redraw(picture, *s);
}

void PictureOnPointer(HWND picture, std::function<void(std::optional<double> x)> handler) {
  // Replaces the handler set before; an empty function ends the reports.
  if (PictureState* s = State(picture)) s->onPointer = std::move(handler);
}

}  // namespace movra::win32
