// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_ctrl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>

#include "back_buffer.h"
#include "line_quads.h"
#include "window_shown.h"

namespace movra::win32 {
namespace {

constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kAxis = RGB(0, 0, 0);
constexpr COLORREF kGrid = RGB(200, 200, 200);  // dotted, behind the line
constexpr COLORREF kLine = RGB(0, 0, 0);
constexpr int kTickIn = 5;     // px, ticks reach into the plot
constexpr int kSubTickIn = 2;  // px, four between two ticks
constexpr int kLabelGap = 3;   // px between an axis and its labels
constexpr int kOuterMargin = 8;
constexpr int kTickStep = dialog::kChartTickStep;

struct ChartState {
  History history{};  // 50 zeros: the flat line before the first reading
  LONG paints = 0;
  BackBuffer buffer;
  // The axes, grid and labels, drawn again only for another size or font.
  BackBuffer frame;
  bool frameDrawn = false;
  HFONT frameFont = nullptr;
  // The axes' rectangle of the frame drawn, and where the line drawn last
  // leaves ink: a new history repaints only that and its own.
  RECT plot{};
  RECT lineInk{};
  // The line the buffer holds over the frame, all of it, as quads; valid
  // while the buffer's pixels and the frame drawn stay.
  std::array<dialog::LineQuad, kHistorySize - 1> quads{};
  int quadCount = 0;
  unsigned canvas = 0;     // the buffer's generation made from the frame; 0: to be made
  bool lineStale = true;   // the history changed since
};

ChartState* State(HWND hwnd) { return reinterpret_cast<ChartState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

HFONT ParentFont(HWND hwnd) {
  return reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
}

// Chart units to pixels of the axes' rectangle.
struct Scale {
  explicit Scale(const RECT& plot) : plot(plot) {}
  double x(double v) const { return plot.left + (v - kChartXMin) / (kChartXMax - kChartXMin) * (plot.right - plot.left); }
  double y(double v) const {
    return plot.bottom - (v - kChartYMin) / (kChartYMax - kChartYMin) * (plot.bottom - plot.top);
  }
  RECT plot;
};

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Where the line of history leaves ink in the axes' rectangle: the box of
// its points, cut as LineQuads cuts them, widened by the pen's half
// width, its square caps and a pixel of rounding.
RECT LineInk(const RECT& plot, const History& history) {
  const Scale scale(plot);
  const double reach = kChartLineWidth;
  double top = scale.y(history[0]), bottom = top;
  for (const double value : history) {
    const double y = scale.y(value);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  // Both ends within the plot's reach: a line wholly beyond an edge (a
  // reading of -57.655, or of 1e300) leaves no ink, and no far position
  // comes to the integer conversions below.
  top = std::clamp(top, plot.top - reach, plot.bottom + reach);
  bottom = std::clamp(bottom, plot.top - reach, plot.bottom + reach);
  const int margin = kChartLineWidth + 1;
  RECT ink{static_cast<LONG>(std::floor(scale.x(kHistoryX[kHistorySize - 1]))) - margin,
           static_cast<LONG>(std::floor(top)) - margin, static_cast<LONG>(std::ceil(scale.x(kHistoryX[0]))) + margin,
           static_cast<LONG>(std::ceil(bottom)) + margin};
  const RECT clip{plot.left, plot.top, plot.right + 1, plot.bottom + 1};
  RECT cut{};
  IntersectRect(&cut, &ink, &clip);
  return cut;
}

using dialog::LineQuad;

// The line's segments as the quads a square-capped pen of the line's width
// would stroke, cut to the axes' rectangle (with room for the pen).
int LineQuads(const RECT& plot, const History& history, std::array<LineQuad, kHistorySize - 1>& quads) {
  // The line, newest point (slot 49) at x = 0, joined in order of x; cut
  // to the axes' rectangle, so a reading of 30 ends at the top edge.
  const Scale scale(plot);
  std::array<double, kHistorySize> x, y;
  for (int i = 0; i < kHistorySize; ++i) {
    x[static_cast<std::size_t>(i)] = scale.x(kHistoryX[kHistorySize - 1 - i]);
    y[static_cast<std::size_t>(i)] = scale.y(history[kHistorySize - 1 - i]);
  }
  return static_cast<int>(dialog::PolylineQuads(x.data(), y.data(), x.size(), kChartLineWidth,
                                                {plot.left, plot.top, plot.right, plot.bottom}, quads.data()));
}

// The line's pixel value in a back buffer (0x00RRGGBB).
constexpr std::uint32_t kLinePixel = (GetRValue(kLine) << 16) | (GetGValue(kLine) << 8) | GetBValue(kLine);

// The axes' rectangle, its right column and bottom row in, within buffer:
// where the line is filled.
dialog::PixelBox PlotPixels(const RECT& plot, const BackBuffer& buffer) {
  const RECT inPlot{plot.left, plot.top, plot.right + 1, plot.bottom + 1};
  const RECT inBuffer{0, 0, buffer.width(), buffer.height()};
  RECT clip{};
  IntersectRect(&clip, &inPlot, &inBuffer);
  return {clip.left, clip.top, clip.right, clip.bottom};
}

// The line into buffer's pixels, over what they hold, within the axes'
// rectangle, as quads; returns how many.
int FillChartLine(const BackBuffer& buffer, const RECT& plot, const History& history,
                  std::array<LineQuad, kHistorySize - 1>& quads) {
  const int count = LineQuads(plot, history, quads);
  GdiFlush();  // what GDI drew into the buffer is there
  dialog::FillQuads(buffer.pixels(), buffer.width(), PlotPixels(plot, buffer),
                    std::span<const LineQuad>(quads.data(), static_cast<std::size_t>(count)), kLinePixel);
  return count;
}

// Puts up area of the chart on dc, the window's: the frame kept (in font,
// the dialog's), the line over it, through the back buffer, which holds
// the frame and the line all over.
void Draw(HWND hwnd, HDC dc, const RECT& area, HFONT font) {
  ChartState* state = State(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  const HDC memory = state->buffer.Get(dc, client.right, client.bottom);
  const HDC frame = memory ? state->frame.Get(dc, client.right, client.bottom) : nullptr;
  if (frame) {
    if (!state->frameDrawn || state->frameFont != font) {
      PaintChartFrame(frame, client, font);
      state->plot = ChartPlotArea(frame, client, font);
      state->frameDrawn = true;
      state->frameFont = font;
      state->canvas = 0;
    }
    if (state->canvas != state->buffer.generation()) {
      BitBlt(memory, 0, 0, client.right, client.bottom, frame, 0, 0, SRCCOPY);
      state->canvas = state->buffer.generation();
      state->quadCount = 0;
      state->lineStale = true;
      state->lineInk = LineInk(state->plot, state->history);
    }
    if (state->lineStale) {
      // The frame back where the old line ran, and the new line: a few
      // pixels round the line, where the frame over the line's whole box
      // copied several times as many.
      GdiFlush();  // what GDI drew into the buffers is there
      dialog::CopyQuads(state->buffer.pixels(), state->frame.pixels(), state->buffer.width(),
                        PlotPixels(state->plot, state->buffer),
                        std::span<const LineQuad>(state->quads.data(), static_cast<std::size_t>(state->quadCount)));
      state->quadCount = FillChartLine(state->buffer, state->plot, state->history, state->quads);
      state->lineStale = false;
    }
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top,
           SRCCOPY);
  } else {
    PaintChart(dc, client, font, state->history);
  }
  ++state->paints;
}

LRESULT CALLBACK ChartProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ChartState));
      break;
    case WM_NCDESTROY:
      delete State(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      // Another font moves the axes: all of it anew.
      const HFONT font = ParentFont(hwnd);
      if (State(hwnd)->frameDrawn && State(hwnd)->frameFont != font) InvalidateRect(hwnd, nullptr, FALSE);
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      Draw(hwnd, dc, ps.rcPaint, font);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(hwnd, &client);
      PaintChart(reinterpret_cast<HDC>(wParam), client, ParentFont(hwnd), State(hwnd)->history);
      return 0;
    }
    case WM_SIZE:
      State(hwnd)->frameDrawn = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case kChartGetPaintCount:
      return State(hwnd)->paints;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterChartClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kChartClassName, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A DC of its own, drawn into for every reading: a common DC costs wine
  // more to get and give back (some 10 us a reading).
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = ChartProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kChartClassName;
  return RegisterClassExW(&wc) != 0;
}

void ChartSetHistory(HWND chart, const History& history) {
  ChartState* state = State(chart);
  if (!state || state->history == history) return;
  state->history = history;
  state->lineStale = true;
  // Before the first frame, or with another font (the axes move): all of it
  // at the next paint.
  const HFONT font = ParentFont(chart);
  if (!state->frameDrawn || state->frameFont != font) {
    InvalidateRect(chart, nullptr, FALSE);
    return;
  }
  const RECT now = LineInk(state->plot, history);
  RECT area{};
  UnionRect(&area, &state->lineInk, &now);
  state->lineInk = now;
  if (Shown(chart)) {
    // Drawn now, not at a paint to come: the paint message costs wine more
    // wineserver requests than the drawing.
    const HDC dc = GetDC(chart);
    Draw(chart, dc, area, font);
    ReleaseDC(chart, dc);
  } else {
    InvalidateRect(chart, &area, FALSE);
  }
}

RECT ChartPlotArea(HDC dc, const RECT& client, HFONT font) {
  const HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE widest{};
  GetTextExtentPoint32W(dc, L"-20", 3, &widest);
  SelectObject(dc, old);
  RECT plot = client;
  plot.left += kOuterMargin + widest.cx + kLabelGap;
  plot.top += kOuterMargin + metrics.tmHeight / 2;
  plot.right -= kOuterMargin + widest.cx / 2;
  plot.bottom -= kOuterMargin + metrics.tmHeight + kLabelGap;
  if (plot.right <= plot.left) plot.right = plot.left + 1;
  if (plot.bottom <= plot.top) plot.bottom = plot.top + 1;
  return plot;
}

void PaintChartFrame(HDC dc, const RECT& client, HFONT font) {
  const HBRUSH background = CreateSolidBrush(kBackground);
  FillRect(dc, &client, background);
  DeleteObject(background);

  const RECT plot = ChartPlotArea(dc, client, font);
  const Scale scale(plot);
  const auto px = [&](double x) { return scale.x(x); };
  const auto py = [&](double y) { return scale.y(y); };
  const auto round = [](double v) { return static_cast<int>(std::lround(v)); };

  const HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kAxis);

  // The grid, then the axes with their ticks and labels: the first tick
  // is the first multiple of 10 not below the minimum.
  const HPEN grid = CreatePen(PS_DOT, 1, kGrid);
  const HPEN axis = CreatePen(PS_SOLID, 1, kAxis);
  const HGDIOBJ oldPen = SelectObject(dc, grid);
  const int firstX = static_cast<int>(std::ceil(kChartXMin / kTickStep)) * kTickStep;
  const int firstY = static_cast<int>(std::ceil(kChartYMin / kTickStep)) * kTickStep;
  for (int x = firstX; x <= kChartXMax; x += kTickStep) Line(dc, round(px(x)), plot.top, round(px(x)), plot.bottom);
  for (int y = firstY; y <= kChartYMax; y += kTickStep) Line(dc, plot.left, round(py(y)), plot.right, round(py(y)));
  SelectObject(dc, axis);
  Line(dc, plot.left, plot.bottom, plot.right, plot.bottom);
  Line(dc, plot.left, plot.bottom, plot.left, plot.top - 1);
  wchar_t label[16];
  for (int x = firstX; x <= kChartXMax; x += kTickStep) {
    const int at = round(px(x));
    Line(dc, at, plot.bottom, at, plot.bottom - kTickIn);
    for (int s = 1; s < 5 && x + s * 2 <= kChartXMax; ++s) {
      const int sub = round(px(x + s * 2));
      Line(dc, sub, plot.bottom, sub, plot.bottom - kSubTickIn);
    }
    const int n = std::swprintf(label, std::size(label), L"%d", x);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    TextOutW(dc, at, plot.bottom + kLabelGap, label, n);
  }
  for (int y = firstY; y <= kChartYMax; y += kTickStep) {
    const int at = round(py(y));
    Line(dc, plot.left, at, plot.left + kTickIn, at);
    for (int s = 1; s < 5 && y + s * 2 <= kChartYMax; ++s) {
      const int sub = round(py(y + s * 2));
      Line(dc, plot.left, sub, plot.left + kSubTickIn, sub);
    }
    const int n = std::swprintf(label, std::size(label), L"%d", y);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutW(dc, plot.left - kLabelGap, at - metrics.tmHeight / 2, label, n);
  }

  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(grid);
  DeleteObject(axis);
}

void PaintChartLine(HDC dc, const RECT& plot, const History& history) {
  std::array<LineQuad, kHistorySize - 1> quads;
  const int count = LineQuads(plot, history, quads);
  if (count == 0) return;
  std::array<POINT, 4 * (kHistorySize - 1)> corners;
  for (int i = 0; i < 4 * count; ++i)
    corners[static_cast<std::size_t>(i)] = {quads[static_cast<std::size_t>(i / 4)][static_cast<std::size_t>(i % 4)].x,
                                            quads[static_cast<std::size_t>(i / 4)][static_cast<std::size_t>(i % 4)].y};
  std::array<INT, kHistorySize - 1> counts;
  counts.fill(4);
  const int save = SaveDC(dc);
  IntersectClipRect(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SetDCBrushColor(dc, kLine);
  SetPolyFillMode(dc, WINDING);
  PolyPolygon(dc, corners.data(), counts.data(), count);
  RestoreDC(dc, save);
}

void PaintChart(HDC dc, const RECT& client, HFONT font, const History& history) {
  // Through a buffer, so that its line is filled as a reading fills it.
  BackBuffer buffer;
  if (const HDC memory = buffer.Get(dc, client.right, client.bottom)) {
    PaintChartFrame(memory, client, font);
    std::array<LineQuad, kHistorySize - 1> quads;
    FillChartLine(buffer, ChartPlotArea(memory, client, font), history, quads);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    return;
  }
  PaintChartFrame(dc, client, font);
  PaintChartLine(dc, ChartPlotArea(dc, client, font), history);
}

}  // namespace movra::win32
