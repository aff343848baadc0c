// SPDX-License-Identifier: GPL-3.0-or-later
// The window in this process, where its fonts, pixels and queue can be
// seen: the dialog and display fonts, the display legible, whole and in
// its mark's colour, the chart's axes, line and order, one redraw per
// history, the system menu, work posted from other threads, the view's
// reading and setting of its lists, and the gauge panel with its keys,
// the tolerance kept in the registry and the clipboard, and its pictures.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chart_ctrl.h"
#include "dialog_layout.h"
#include "gauge_picture_ctrl.h"
#include "movra_dlg.h"
#include "picture_pixels.h"
#include "utf8_win32.h"

namespace movra::win32 {
namespace {

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// Runs the window modally; check runs inside its message loop, then the
// window ends as Enter ends it. The gauge's settings under settingsKey.
void WithWindow(const std::function<void(MovraWindow&)>& check,
                const std::wstring& settingsKey = RegistrySettingsStore::kDefaultKey) {
  ASSERT_TRUE(RegisterWindowClasses(Self()));
  MovraWindow::Options options;
  options.settingsKey = settingsKey;
  options.initialised = [&check](MovraWindow& dlg) {
    dlg.Post([&check, &dlg] {
      check(dlg);
      dlg.dialog().OnOk();
    });
  };
  options.listPorts = [] { return std::vector<std::string>{}; };
  MovraWindow dlg(Self(), std::move(options));
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

dialog::ShownReading Reading(const char* text, const History& history = {}) {
  dialog::ShownReading reading;
  reading.text = text;
  reading.history = history;
  return reading;
}

LOGFONTW FontOf(HWND hwnd) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// What GDI makes of a window's font: the face it took and its metrics.
struct Realised {
  std::wstring face;
  TEXTMETRICW metrics{};
};
Realised RealisedFont(HWND hwnd) {
  Realised r;
  const HDC dc = GetDC(hwnd);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  r.face = face;
  GetTextMetricsW(dc, &r.metrics);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return r;
}

TEST(WindowFonts, TheDialogIsInMsShellDlg9PointAndTheDisplayInTheLargeArial) {
  WithWindow([](MovraWindow& dlg) {
    const LOGFONTW dialog = FontOf(dlg.hwnd());
    EXPECT_STREQ(dialog.lfFaceName, L"MS Shell Dlg");
    EXPECT_EQ(dialog.lfHeight, -12);  // 9 pt at 96 DPI
    // Substituted (fonts-wine's Tahoma under wine), not a fallback face.
    const std::wstring face = RealisedFont(dlg.hwnd()).face;
    EXPECT_TRUE(face == L"MS Shell Dlg" || face == L"Tahoma") << face;
    for (int id : {layout::IDC_BTN_CONNECT, layout::IDC_COMBO_PORT, layout::IDC_EDIT_INTERVAL})
      EXPECT_STREQ(FontOf(dlg.control(id)).lfFaceName, L"MS Shell Dlg") << id;

    const LOGFONTW display = FontOf(dlg.control(layout::IDC_EDIT_VALUE));
    EXPECT_STREQ(display.lfFaceName, L"Arial");
    EXPECT_EQ(display.lfHeight, 60);
    EXPECT_EQ(display.lfWidth, 20);
    EXPECT_EQ(display.lfWeight, 1000);
    EXPECT_EQ(display.lfCharSet, DEFAULT_CHARSET);
    EXPECT_FALSE(display.lfItalic || display.lfUnderline || display.lfStrikeOut);
    // A positive height is the cell's: 60 px, internal leading included.
    const Realised large = RealisedFont(dlg.control(layout::IDC_EDIT_VALUE));
    EXPECT_EQ(large.metrics.tmHeight, 60);
    EXPECT_NEAR(large.metrics.tmAveCharWidth, 20, 1);  // wine rounds Liberation Sans Bold's to 21
  });
}

// A window's client area as drawn for WM_PRINTCLIENT, pixel by pixel.
class Picture {
 public:
  // As the control draws itself whole (WM_PRINTCLIENT), or, onScreen, what
  // its window shows after its pending paint: the pixels its paints left.
  explicit Picture(HWND hwnd, bool onScreen = false) {
    RECT client{};
    GetClientRect(hwnd, &client);
    m_width = client.right;
    m_height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    if (onScreen) {
      UpdateWindow(hwnd);
      const HDC window = GetDC(hwnd);
      BitBlt(dc, 0, 0, m_width, m_height, window, 0, 0, SRCCOPY);
      ReleaseDC(hwnd, window);
    } else {
      SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    }
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    m_pixels.assign(p, p + static_cast<std::size_t>(m_width) * m_height);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // The pixels where other differs, 0 for a picture the same.
  int differences(const Picture& other) const {
    if (other.m_width != m_width || other.m_height != m_height) return -1;
    int n = 0;
    for (std::size_t i = 0; i < m_pixels.size(); ++i) n += (m_pixels[i] & 0xFFFFFF) != (other.m_pixels[i] & 0xFFFFFF);
    return n;
  }
  COLORREF at(int x, int y) const {
    const std::uint32_t v = m_pixels[static_cast<std::size_t>(y) * m_width + x];  // 0x00RRGGBB
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int count(COLORREF colour) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) n += at(x, y) == colour;
    return n;
  }
  // The rectangle of the pixels that are not the background.
  RECT ink(COLORREF background) const {
    RECT r{m_width, m_height, -1, -1};
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        if (at(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x);
          r.bottom = std::max<LONG>(r.bottom, y);
        }
    return r;
  }

 private:
  int m_width = 0, m_height = 0;
  std::vector<std::uint32_t> m_pixels;
};

TEST(WindowDisplay, ShowsTheReadingLegiblyAndWholeInTheColourOfItsMark) {
  WithWindow([](MovraWindow& dlg) {
    using dialog::DisplayJudgement;
    const HWND value = dlg.control(layout::IDC_EDIT_VALUE);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    ASSERT_NE(text, GetSysColor(COLOR_GRAYTEXT));
    const COLORREF colours[] = {text, ReadingDisplay::kWithinColour, ReadingDisplay::kOutsideColour,
                                ReadingDisplay::kStaleColour};

    struct Step {
      const char* what;
      std::function<void()> act;
      COLORREF digits;
      const wchar_t* tooltip;
    };
    const auto mark = [&](DisplayJudgement judgement, const char* note) {
      return [&dlg, judgement, note] { dlg.ShowMark(dialog::DisplayMark{judgement, note}); };
    };
    const Step steps[] = {
        {"a reading", [&] { dlg.ShowReading(Reading("-12.345000")); }, text, L""},
        {"within", mark(DisplayJudgement::Within, "within 9.970 to 10.050"), ReadingDisplay::kWithinColour,
         L"within 9.970 to 10.050"},
        {"the next reading keeps its mark", [&] { dlg.ShowReading(Reading("-12.346000")); },
         ReadingDisplay::kWithinColour, L"within 9.970 to 10.050"},
        {"outside", mark(DisplayJudgement::Outside, "above upper limit 10.050"), ReadingDisplay::kOutsideColour,
         L"above upper limit 10.050"},
        {"stale", mark(DisplayJudgement::Stale, "no answer since 14:03:07"), ReadingDisplay::kStaleColour,
         L"no answer since 14:03:07"},
        {"no mark", mark(DisplayJudgement::None, ""), text, L""},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act();
      const Picture picture(value);
      EXPECT_GT(picture.count(step.digits), 200) << "the digits in that colour";
      EXPECT_EQ(picture.count(GetSysColor(COLOR_GRAYTEXT)), 0) << "no disabled grey";
      for (COLORREF other : colours) {
        if (other == step.digits) continue;
        EXPECT_EQ(picture.count(other), 0) << std::hex << other;
      }
      // Whole top to bottom, and no character cut at the right edge.
      const RECT ink = picture.ink(face);
      EXPECT_GT(ink.top, 0);
      EXPECT_LT(ink.bottom, picture.height() - 1);
      EXPECT_GT(ink.left, 0);
      EXPECT_LT(ink.right, picture.width() - 1);
      // Centred top to bottom within a pixel or two.
      EXPECT_LE(std::abs(ink.top - (picture.height() - 1 - ink.bottom)), 2);
      EXPECT_EQ(dlg.display().tooltip(), step.tooltip);
      // The tooltip control holds the same words.
      wchar_t tip[80] = {};
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = dlg.hwnd();
      tool.uId = 1;
      tool.lpszText = tip;
      SendMessageW(dlg.display().tooltipWindow(), TTM_GETTEXTW, std::size(tip), reinterpret_cast<LPARAM>(&tool));
      EXPECT_STREQ(tip, step.tooltip);
    }
    wchar_t shown[32] = {};
    GetWindowTextW(value, shown, 32);
    EXPECT_STREQ(shown, L"-12.346000") << "the window text is the reading shown";
    EXPECT_EQ(GetWindowTextLengthW(value), 10);
    wchar_t start[5] = {};
    EXPECT_EQ(GetWindowTextW(value, start, 5), 4);
    EXPECT_STREQ(start, L"-12.") << "a short buffer gets the text's start, ended";
  });
}

// A longer reading reaches further from the same start; one too wide for
// the font reaches no further than the box (display_scale_win32_test.cpp
// checks that every character of it shows).
TEST(WindowDisplay, ALongerReadingShowsFurtherFromTheSameStartAndATooWideOneStaysInTheBox) {
  WithWindow([](MovraWindow& dlg) {
    const HWND value = dlg.control(layout::IDC_EDIT_VALUE);
    dlg.ShowReading(Reading("-12.345000"));
    const RECT wide = Picture(value).ink(GetSysColor(COLOR_BTNFACE));
    dlg.ShowReading(Reading("-12.3"));
    const RECT narrow = Picture(value).ink(GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(wide.left, narrow.left) << "the start stays where it is";
    EXPECT_GT(wide.right, narrow.right) << "more of the long reading shows";
    dlg.ShowReading(Reading("-16777285.000000"));
    const Picture tooWide(value);
    const RECT widest = tooWide.ink(GetSysColor(COLOR_BTNFACE));
    EXPECT_LE(std::abs(widest.left - narrow.left), 1);
    EXPECT_LT(widest.right, tooWide.width() - 1);
  });
}

// The chart as drawn: where a value stands and how thick the line is.
class ChartPicture {
 public:
  explicit ChartPicture(HWND chart) : m_picture(chart) {
    RECT client{};
    GetClientRect(chart, &client);
    const HDC dc = GetDC(chart);
    m_plot = ChartPlotArea(dc, client, reinterpret_cast<HFONT>(SendMessageW(GetParent(chart), WM_GETFONT, 0, 0)));
    ReleaseDC(chart, dc);
  }
  const RECT& plot() const { return m_plot; }
  const Picture& picture() const { return m_picture; }
  int column(double x) const {
    return static_cast<int>(std::lround(m_plot.left + (x - kChartXMin) / (kChartXMax - kChartXMin) *
                                                          (m_plot.right - m_plot.left)));
  }
  int row(double y) const {
    return static_cast<int>(std::lround(m_plot.bottom - (y - kChartYMin) / (kChartYMax - kChartYMin) *
                                                            (m_plot.bottom - m_plot.top)));
  }
  // The black rows of a column inside the axes' rectangle, above the
  // bottom axis's ticks.
  std::vector<int> blackRows(int column) const {
    std::vector<int> rows;
    for (int y = m_plot.top + 1; y < m_plot.bottom - 6; ++y)
      if (m_picture.at(column, y) == RGB(0, 0, 0)) rows.push_back(y);
    return rows;
  }

 private:
  Picture m_picture;
  RECT m_plot;
};

// The newest four readings (slots 46-49, drawn at x = 3 to 0) at newest,
// the oldest four (slots 0-3, at x = 49 to 46) at oldest, the others 0.
History WithNewest(double newest, double oldest = 0.0) {
  History h{};
  for (int i = 0; i < 4; ++i) {
    h[kHistorySize - 1 - i] = newest;
    h[i] = oldest;
  }
  return h;
}

TEST(WindowChart, DrawsTheHistoryNewestAtTheLeftOnFixedAxesAsOneFivePixelBlackLine) {
  WithWindow([](MovraWindow& dlg) {
    const HWND chart = dlg.control(layout::IDC_CHART);
    {
      // Before any reading: flat at 0 from x = 0 to x = 49, nothing beyond.
      const ChartPicture flat(chart);
      for (double x : {0.0, 25.0, 49.0}) {
        const auto rows = flat.blackRows(flat.column(x));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kChartLineWidth)) << "x " << x;
        EXPECT_LE(std::abs((rows.front() + rows.back()) / 2 - flat.row(0)), 1) << "x " << x;
      }
      EXPECT_TRUE(flat.blackRows(flat.column(50.5)).empty());
      EXPECT_TRUE(flat.blackRows(flat.column(-0.6)).empty());
      // The axes: along the bottom and the left of the rectangle.
      for (double x : {0.0, 30.0, 50.0}) EXPECT_EQ(flat.picture().at(flat.column(x), flat.plot().bottom), RGB(0, 0, 0));
      for (double y : {-20.0, 0.0, 20.0}) EXPECT_EQ(flat.picture().at(flat.plot().left, flat.row(y)), RGB(0, 0, 0));
    }

    struct Case {
      const char* what;
      History history;
      double x, y;  // where the line's middle stands
    };
    const Case cases[] = {
        {"the newest at the left", WithNewest(20.0, -20.0), 1.5, 20.0},
        {"the oldest at the right", WithNewest(20.0, -20.0), 47.5, -20.0},
        {"the others between", WithNewest(20.0, -20.0), 25.0, 0.0},
        {"a negative newest", WithNewest(-12.5), 1.5, -12.5},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ChartSetHistory(chart, c.history);
      const ChartPicture picture(chart);
      const auto rows = picture.blackRows(picture.column(c.x));
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(kChartLineWidth));
      EXPECT_LE(std::abs((rows.front() + rows.back()) / 2 - picture.row(c.y)), 1);
    }

    // A reading of 30 is cut at the top edge; the axis still runs to 25.
    History single{};
    single[kHistorySize - 1] = 30.0;
    ChartSetHistory(chart, single);
    const ChartPicture high(chart);
    int top = high.picture().height();
    for (int x = high.column(0.0); x <= high.column(0.5); ++x) {
      const auto rows = high.blackRows(x);
      if (!rows.empty()) top = std::min(top, rows.front());
    }
    EXPECT_EQ(top, high.plot().top + 1) << "the line runs up to the edge";
    for (int x = high.plot().left + 1; x < high.plot().right; ++x)
      for (int y = 0; y < high.plot().top; ++y)
        ASSERT_NE(high.picture().at(x, y), RGB(0, 0, 0)) << "above the axes at " << x << ", " << y;

    // Far beyond what GDI's coordinates hold: the segment from x = 4 (at
    // 0) up to x = 3 (at 1e9) still rises almost straight at x = 4, and the
    // flat part stays where it is.
    ChartSetHistory(chart, WithNewest(1.0e9));
    const ChartPicture huge(chart);
    const auto steep = huge.blackRows(huge.column(4.0));
    ASSERT_FALSE(steep.empty());
    EXPECT_EQ(steep.front(), huge.plot().top + 1);
    EXPECT_GE(steep.back(), huge.row(0.0) + 1);
    const auto flatRows = huge.blackRows(huge.column(6.0));
    ASSERT_EQ(flatRows.size(), static_cast<std::size_t>(kChartLineWidth));
    EXPECT_LE(std::abs((flatRows.front() + flatRows.back()) / 2 - huge.row(0.0)), 1);
  });
}

// The line is filled straight into the chart's pixels; it is the ink
// GDI's polygon fill gives the same outline, for steep, flat and cut
// segments alike.
TEST(WindowChart, TheLineIsTheInkOfGdisPolygonFill) {
  WithWindow([](MovraWindow& dlg) {
    const HWND chart = dlg.control(layout::IDC_CHART);
    RECT client{};
    GetClientRect(chart, &client);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg.hwnd(), WM_GETFONT, 0, 0));
    // The chart drawn by one of the two ways into 32-bit pixels.
    const auto draw = [&](bool gdi, const History& history) {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      const HDC dc = CreateCompatibleDC(nullptr);
      const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      const HGDIOBJ old = SelectObject(dc, bitmap);
      if (gdi) {
        PaintChartFrame(dc, client, font);
        PaintChartLine(dc, ChartPlotArea(dc, client, font), history);
      } else {
        PaintChart(dc, client, font, history);
      }
      GdiFlush();
      const auto* p = static_cast<const std::uint32_t*>(bits);
      std::vector<std::uint32_t> pixels(p, p + static_cast<std::size_t>(client.right) * client.bottom);
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      return pixels;
    };
    History zigzag{}, wave{}, cut{};
    for (int i = 0; i < kHistorySize; ++i) {
      zigzag[static_cast<std::size_t>(i)] = (i % 2 ? 24.0 : -24.0) * (i % 3 ? 1.0 : 0.3);
      wave[static_cast<std::size_t>(i)] = 14.0 * std::sin(i / 4.0) + 0.37 * i;
      cut[static_cast<std::size_t>(i)] = (i % 7 - 3) * 12.5;  // beyond both edges and back
    }
    const struct {
      const char* what;
      History history;
    } cases[] = {{"flat", History{}}, {"to each edge", WithNewest(20.0, -20.0)}, {"a zigzag", zigzag},
                 {"a wave", wave},    {"cut at both edges", cut},               {"steep at 1e9", WithNewest(1.0e9)}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const auto filled = draw(false, c.history), gdi = draw(true, c.history);
      ASSERT_EQ(filled.size(), gdi.size());
      int differ = 0;
      for (std::size_t i = 0; i < filled.size(); ++i) differ += (filled[i] & 0xFFFFFF) != (gdi[i] & 0xFFFFFF);
      EXPECT_EQ(differ, 0);
    }
  });
}

// A new reading repaints only where it changes something; what the window
// shows must still be what a whole repaint draws, whatever came before.
TEST(WindowRepaint, WhatTheWindowShowsIsWhatAWholeRepaintDraws) {
  WithWindow([](MovraWindow& dlg) {
    const HWND value = dlg.control(layout::IDC_EDIT_VALUE);
    const HWND chart = dlg.control(layout::IDC_CHART);
    ASSERT_GT(Picture(value, true).count(GetSysColor(COLOR_BTNFACE)), 0) << "the window's pixels can be read";
    // Last digits, a longer text, a shorter one, a sign, a digit far left,
    // then the same again.
    const char* readings[] = {"-9.930000", "-9.931000", "-9.931250", "-19.931250", "7.5",       "17.500000",
                              "1.000000",  "1.000000",  "-0.000001", "",           "-57.655000", "-57.655000",
                              "1.000000",  "-1.000000", ""};
    // The line's newest points: a small step, to each edge and beyond,
    // back to 0, the same twice, flat again; then below the plot, as far
    // as a calibration may put it each way, and flat.
    const double newest[] = {1.0, 1.5, 24.0, -30.0, 0.0, 0.0, 12.0, 12.0, -3.0, 0.0, -57.655, -57.655, 1e300, -1e308,
                             0.0};
    for (std::size_t i = 0; i < std::size(readings); ++i) {
      SCOPED_TRACE(readings[i]);
      dlg.ShowReading(Reading(readings[i], WithNewest(newest[i], -newest[i] / 2)));
      EXPECT_EQ(Picture(value, true).differences(Picture(value)), 0) << "the display";
      EXPECT_EQ(Picture(chart, true).differences(Picture(chart)), 0) << "the chart";
    }
  });
}

TEST(WindowChart, DrawsEachNewHistoryAtOnceAndNotTheSameOne) {
  WithWindow([](MovraWindow& dlg) {
    const HWND chart = dlg.control(layout::IDC_CHART);
    UpdateWindow(chart);
    const auto draws = [&] { return SendMessageW(chart, kChartGetPaintCount, 0, 0); };
    const LRESULT start = draws();
    ChartSetHistory(chart, WithNewest(1.0));
    EXPECT_EQ(draws(), start + 1) << "drawn before any message is handled";
    ChartSetHistory(chart, WithNewest(2.0));
    EXPECT_EQ(draws(), start + 2);
    ChartSetHistory(chart, WithNewest(2.0));
    UpdateWindow(chart);
    EXPECT_EQ(draws(), start + 2) << "the same history: nothing drawn, nothing left to paint";
  });
}

TEST(WindowMenu, TheSystemMenuEndsWithASeparatorAndTheWindowMenusItems) {
  WithWindow([](MovraWindow& dlg) {
    const HMENU menu = GetSystemMenu(dlg.hwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 5);
    struct Item {
      int position;
      UINT id;
      const wchar_t* text;
    };
    const Item items[] = {{count - 4, 16u, L"关于 Movra(&A)..."},
                          {count - 3, 32u, L"公差与统计(&G)...\tF2"},
                          {count - 2, 64u, L"发布(&P)..."},
                          {count - 1, 48u, L"查找传感器(&F)..."}};
    for (const Item& item : items) {
      SCOPED_TRACE(item.id);
      EXPECT_EQ(GetMenuItemID(menu, item.position), item.id);
      wchar_t text[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(item.position), text, 64, MF_BYPOSITION);
      EXPECT_STREQ(text, item.text);
    }
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(menu, count - 5, TRUE, &separator);
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
  });
}

TEST(WindowPost, WorkFromOtherThreadsRunsOnTheWindowsThreadInOrderAndNotAfterTheEnd) {
  ASSERT_TRUE(RegisterWindowClasses(Self()));
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offThread{0};
  // Room for all of them first: the joiner reads workers[t] while the
  // vector would otherwise move them to make room for the joiner itself.
  std::vector<std::thread> workers;
  workers.reserve(kThreads + 1);
  MovraWindow::Options options;
  options.listPorts = [] { return std::vector<std::string>{}; };
  DWORD windowThread = GetCurrentThreadId();
  options.initialised = [&](MovraWindow& dlg) {
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          EXPECT_TRUE(dlg.PostWork([&, t, i] {
            if (GetCurrentThreadId() != windowThread) ++offThread;
            seen[t].push_back(i);
          }));
      });
    // Ends once every worker has posted all it had; from a thread of its own.
    workers.emplace_back([&] {
      for (int t = 0; t < kThreads; ++t) workers[t].join();
      dlg.Post([&dlg] { dlg.dialog().OnOk(); });
    });
  };
  {
    MovraWindow dlg(Self(), options);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    workers.back().join();
    EXPECT_FALSE(dlg.PostWork([] { ADD_FAILURE() << "ran after the end"; }));
  }
  EXPECT_EQ(offThread.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
  }
}

// Holds the window's thread for 300 ms when it takes kHold, having set
// the event in data.
constexpr UINT kHold = WM_APP + 100;
LRESULT CALLBACK HoldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message != kHold) return DefSubclassProc(hwnd, message, wParam, lParam);
  SetEvent(reinterpret_cast<HANDLE>(data));
  Sleep(300);
  return 0;
}

TEST(WindowPost, ACallQueuedAsABoxEndsRunsAfterIt) {
  WithWindow([](MovraWindow& dlg) {
    // A box's loop that is ended by a message sent from another thread
    // takes the message waiting behind it and drops it: the call queued
    // meanwhile must not wait for a wake that never comes.
    const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetWindowSubclass(dlg.hwnd(), HoldProc, 1, reinterpret_cast<DWORD_PTR>(held)));
    std::atomic<bool> ran{false};
    const DWORD windowThread = GetCurrentThreadId();
    std::thread other([&] {
      // The About box of this window's thread: another test's program may
      // show one of its own meanwhile.
      HWND about = nullptr;
      for (int i = 0; i < 500 && !about; ++i) {
        EnumThreadWindows(
            windowThread,
            [](HWND hwnd, LPARAM found) -> BOOL {
              wchar_t text[32] = {};
              GetWindowTextW(hwnd, text, 32);
              if (std::wstring_view(text) != L"关于 Movra") return TRUE;
              *reinterpret_cast<HWND*>(found) = hwnd;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&about));
        if (!about) Sleep(10);
      }
      ASSERT_NE(about, nullptr);
      PostMessageW(dlg.hwnd(), kHold, 0, 0);
      WaitForSingleObject(held, 5000);
      // While the window's thread is held: a call, and then the box's end.
      dlg.Post([&] { ran = true; });
      SendMessageW(about, WM_COMMAND, IDOK, 0);
    });
    dlg.ShowAbout();
    other.join();
    RemoveWindowSubclass(dlg.hwnd(), HoldProc, 1);
    CloseHandle(held);
    // The window's loop, as when the box was opened from the system menu.
    const DWORD until = GetTickCount() + 2000;
    MSG msg;
    while (!ran && GetTickCount() < until) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(10);
    }
    EXPECT_TRUE(ran);
  });
}

TEST(WindowLists, APositionIsTheItemShownExactlyAndNewItemsKeepWhatIsShown) {
  WithWindow([](MovraWindow& dlg) {
    const int id = layout::IDC_COMBO_PORT;
    dialog::MainDialog& logic = dlg.dialog();
    logic.ReplaceItems(id, std::vector<std::string>{"COM3", "COM10", "COM1"});
    EXPECT_EQ(dlg.Items(id), (std::vector<std::string>{"COM1", "COM10", "COM3"})) << "sorted by the list";

    struct Case {
      const char* shown;
      bool typed;  // typed into the field, else picked
      int position;
    };
    const Case cases[] = {
        {"COM10", false, 1},
        {"COM10", true, 1},  // typed as an item reads: that item
        {"com10", true, -1},  // case counts: COM10 is not com10
        {"COM1 ", true, -1},
        {"", true, -1},
        {"记录", true, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shown);
      if (c.typed) dlg.SetText(id, c.shown);
      else dlg.SetSelection(id, 1);
      EXPECT_EQ(logic.Selection(id), c.position);
      EXPECT_EQ(dlg.GetText(id), c.shown);
    }

    // The items change under a typed text and under a pick; the list's own
    // selection is the item that reads the text, where the list sorted it.
    const HWND list = dlg.control(id);
    dlg.SetText(id, "typed");
    logic.ReplaceItems(id, std::vector<std::string>{"COM4", "COM2"});
    EXPECT_EQ(dlg.GetText(id), "typed");
    EXPECT_EQ(logic.Selection(id), -1);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    dlg.SetSelection(id, 1);  // COM4
    logic.ReplaceItems(id, std::vector<std::string>{"COM4", "COM5", "COM1"});
    EXPECT_EQ(dlg.GetText(id), "COM4");
    EXPECT_EQ(logic.Selection(id), 1);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
  });
}

// Windows of the tests running beside this one may take the activation,
// and the focus with it, at any time: the focus is set until it holds.
bool FocusOn(MovraWindow& dlg, HWND control) {
  for (int i = 0; i < 100 && GetFocus() != control; ++i) {
    SendMessageW(dlg.hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    if (GetFocus() != control) Sleep(20);
  }
  return GetFocus() == control;
}

// What the dialog's focus memory stands on: the control that has the
// focus (a list by its edit field), the focus parked on none while
// controls go off and on, and given back.
TEST(WindowControls, TheFocusedControlIsNamedParkedOnNoneAndGivenBack) {
  WithWindow([](MovraWindow& dlg) {
    const HWND address = dlg.control(layout::IDC_EDIT_ADDRESS);
    const HWND portList = dlg.control(layout::IDC_COMBO_PORT);
    for (int i = 0; i < 100 && !IsChild(portList, GetFocus()); ++i) {
      SendMessageW(dlg.hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(portList), TRUE);
      if (!IsChild(portList, GetFocus())) Sleep(20);
    }
    ASSERT_TRUE(IsChild(portList, GetFocus())) << "the list's edit field has it";
    EXPECT_EQ(dlg.FocusedControl(), layout::IDC_COMBO_PORT);
    ASSERT_TRUE(FocusOn(dlg, address));
    EXPECT_EQ(dlg.FocusedControl(), layout::IDC_EDIT_ADDRESS);
    const int ids[] = {layout::IDC_EDIT_ADDRESS, layout::IDC_BTN_CONNECT};
    dlg.FocusControl(-1);
    dlg.EnableControls(ids, false);
    EXPECT_FALSE(IsWindowEnabled(address));
    EXPECT_EQ(GetFocus(), nullptr) << "no control of the dialog takes keys meanwhile";
    EXPECT_EQ(dlg.FocusedControl(), -1);
    dlg.EnableControls(ids, true);
    EXPECT_TRUE(IsWindowEnabled(address));
    EXPECT_EQ(GetFocus(), nullptr) << "enabling hands no focus out by itself";
    dlg.FocusControl(layout::IDC_EDIT_ADDRESS);
    EXPECT_EQ(GetFocus(), address);
  });
}

// While a message box is open it has the focus, and no control of the
// window does: the dialog gives the focus back only once it is closed.
TEST(WindowControls, UnderAMessageBoxNoControlHasTheFocus) {
  WithWindow([](MovraWindow& dlg) {
    const HWND address = dlg.control(layout::IDC_EDIT_ADDRESS);
    ASSERT_TRUE(FocusOn(dlg, address));
    struct Box {
      HWND owner, found;
    } box{dlg.hwnd(), nullptr};
    int focusedUnderBox = 0;
    dlg.Post([&] {
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND hwnd, LPARAM data) -> BOOL {
            auto* b = reinterpret_cast<Box*>(data);
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, 16);
            // The message box, not the hidden gauge panel.
            if (std::wstring(name) == L"#32770" && GetWindow(hwnd, GW_OWNER) == b->owner && IsWindowVisible(hwnd))
              b->found = hwnd;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&box));
      focusedUnderBox = dlg.FocusedControl();
      if (box.found) EndDialog(box.found, IDOK);
    });
    dlg.ShowMessage("connect success");
    ASSERT_NE(box.found, nullptr);
    EXPECT_EQ(focusedUnderBox, -1) << "the box has the focus while it is open";
  });
}

// A registry key of this test's own under HKEY_CURRENT_USER, removed
// before and after.
class TestKey {
 public:
  TestKey() : m_name(L"Software\\Movra-test-" + std::to_wstring(GetCurrentProcessId())) { Remove(); }
  ~TestKey() { Remove(); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  const std::wstring& name() const { return m_name; }

 private:
  void Remove() { RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str()); }
  std::wstring m_name;
};

TEST(WindowSettings, TextsAreKeptUnderTheKeyAsTheyWereStored) {
  const TestKey key;
  RegistrySettingsStore store(key.name());
  EXPECT_EQ(store.Load("GaugeTolerance"), std::nullopt) << "no key yet";
  const char* texts[] = {"nominal=10.000;lower=-0.030;upper=0.050", "", "公差 10,5"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(store.Store("GaugeTolerance", text));
    EXPECT_EQ(store.Load("GaugeTolerance"), std::string(text));
    // What another program (regedit) reads there: the wide text.
    wchar_t raw[64] = {};
    DWORD bytes = sizeof raw;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.name().c_str(), L"GaugeTolerance", RRF_RT_REG_SZ, nullptr, raw,
                           &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(Utf8FromWide(raw), text);
  }
  EXPECT_EQ(store.Load("Other"), std::nullopt);
}

// A value typed by hand (regedit) as REG_EXPAND_SZ is read as it stands,
// never with its %NAME% parts replaced.
TEST(WindowSettings, AHandTypedExpandableValueIsReadAsItStands) {
  const TestKey key;
  ASSERT_TRUE(SetEnvironmentVariableW(L"MOVRA_TEST_LOW", L"9.97"));
  const std::wstring typed = L"lower=%MOVRA_TEST_LOW% upper=10.05";
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.name().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, L"GaugeTolerance", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(typed.c_str()),
                           static_cast<DWORD>((typed.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  EXPECT_EQ(RegistrySettingsStore(key.name()).Load("GaugeTolerance"), Utf8FromWide(typed));
  SetEnvironmentVariableW(L"MOVRA_TEST_LOW", nullptr);
}

// A key as the window's loop hands it on: to what the window makes of it
// first, else to the window it is for.
void Press(MovraWindow& dlg, HWND target, WORD key) {
  MSG msg{target, WM_KEYDOWN, key, 1, 0, {}};
  if (!dlg.TranslateDialogMessage(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(WindowGaugeView, ATolerancePutInThePanelAndAppliedByEnterJudgesTheDisplayAndIsKeptForTheNextStart) {
  using namespace layout;
  const TestKey key;
  std::vector<std::wstring> applied;
  const int fields[] = {IDC_GAUGE_NOMINAL, IDC_GAUGE_LOWER_TOL, IDC_GAUGE_UPPER_TOL, IDC_GAUGE_LOWER,
                        IDC_GAUGE_UPPER};
  WithWindow(
      [&](MovraWindow& dlg) {
        GaugePanelWindow& panel = dlg.gaugePanel();
        ASSERT_NE(panel.hwnd(), nullptr);
        EXPECT_FALSE(IsWindowVisible(panel.hwnd())) << "hidden until it is opened";
        Press(dlg, dlg.control(IDC_EDIT_INTERVAL), VK_F2);
        ASSERT_TRUE(IsWindowVisible(panel.hwnd())) << "F2 opens it";
        EXPECT_EQ(GetWindow(panel.hwnd(), GW_OWNER), dlg.hwnd());
        EXPECT_EQ(TextOf(panel.hwnd()), L"公差与统计");

        panel.SetText(IDC_GAUGE_NOMINAL, "10.000");
        panel.SetText(IDC_GAUGE_LOWER_TOL, "-0.030");
        panel.SetText(IDC_GAUGE_UPPER_TOL, "0.050");
        Press(dlg, panel.control(IDC_GAUGE_UPPER_TOL), VK_RETURN);
        EXPECT_EQ(panel.GetText(IDC_GAUGE_LIMITS), "limits 9.970 to 10.050");
        for (int id : fields) applied.push_back(TextOf(panel.control(id)));

        const HWND value = dlg.control(IDC_EDIT_VALUE);
        struct Step {
          double value;
          const char* text;
          COLORREF digits;
          const wchar_t* tooltip;
        };
        const Step steps[] = {
            {10.02, "10.020000", ReadingDisplay::kWithinColour, L"within 9.970 to 10.050"},
            {10.06, "10.060000", ReadingDisplay::kOutsideColour, L"above upper limit 10.050"},
            {9.95, "9.950000", ReadingDisplay::kOutsideColour, L"below lower limit 9.970"},
        };
        for (const Step& step : steps) {
          SCOPED_TRACE(step.text);
          dialog::ShownReading reading = Reading(step.text);
          reading.value = step.value;
          reading.time = WallClock::now();
          dlg.ShowReading(reading);
          dlg.dialog().gauge().OnReading(reading);
          EXPECT_GT(Picture(value).count(step.digits), 200);
          EXPECT_EQ(dlg.display().tooltip(), step.tooltip);
        }
        Press(dlg, panel.control(IDC_GAUGE_NOMINAL), VK_ESCAPE);
        EXPECT_FALSE(IsWindowVisible(panel.hwnd())) << "Esc hides it";
      },
      key.name());
  EXPECT_TRUE(RegistrySettingsStore(key.name()).Load(dialog::kGaugeToleranceSetting).has_value());

  // The next start shows the tolerance kept.
  WithWindow(
      [&](MovraWindow& dlg) {
        std::vector<std::wstring> shown;
        for (int id : fields) shown.push_back(TextOf(dlg.gaugePanel().control(id)));
        EXPECT_EQ(shown, applied);
        EXPECT_EQ(dlg.gaugePanel().GetText(IDC_GAUGE_LIMITS), "limits 9.970 to 10.050");
      },
      key.name());
}

TEST(WindowGaugeView, TheCopiedListIsUnicodeTextOnTheClipboard) {
  WithWindow([](MovraWindow& dlg) {
    const std::string text = "1\t2026-12-22T14:03:07.125+08:00\t10.020000\twithin\r\n2\t\t-0.500000\t判定\r\n";
    ASSERT_TRUE(dlg.gaugePanel().CopyText(text));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    std::wstring copied;
    if (data) {
      copied = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    EXPECT_EQ(Utf8FromWide(copied), text);
  });
}

test::PixelImage PixelsOf(const Picture& picture) {
  return {picture.width(), picture.height(), [&picture](int x, int y) {
            const COLORREF c = picture.at(x, y);
            return gauge::Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
          }};
}

TEST(WindowGaugePictures, TheHistogramAndTheRunChartDrawWhatTheirNumbersSay) {
  WithWindow([](MovraWindow& dlg) {
    using namespace layout;
    GaugePanelWindow& panel = dlg.gaugePanel();
    Press(dlg, dlg.control(IDC_EDIT_INTERVAL), VK_F2);
    ASSERT_TRUE(IsWindowVisible(panel.hwnd()));
    const HWND histogram = panel.control(IDC_GAUGE_HISTOGRAM), runChart = panel.control(IDC_GAUGE_RUN_CHART);
    ASSERT_NE(histogram, nullptr);
    ASSERT_NE(runChart, nullptr);
    panel.ShowHistogram(test::KnownHistogram());
    panel.ShowRunChart(test::KnownRunChart());
    // What the window shows, and the same as a whole repaint draws.
    const Picture bars(histogram, true), marks(runChart, true);
    {
      SCOPED_TRACE("histogram");
      test::ExpectKnownHistogram(PixelsOf(bars));
    }
    {
      SCOPED_TRACE("run chart");
      test::ExpectKnownRunChart(PixelsOf(marks));
    }
    EXPECT_EQ(bars.differences(Picture(histogram)), 0);
    EXPECT_EQ(marks.differences(Picture(runChart)), 0);
    const LRESULT paints = SendMessageW(histogram, kPictureGetPaintCount, 0, 0);
    panel.ShowHistogram(test::KnownHistogram());
    EXPECT_EQ(SendMessageW(histogram, kPictureGetPaintCount, 0, 0), paints + 1) << "drawn once for a picture";
  });
}

// The mouse moved as the system moves it, to a point of the window.
void MoveMouseTo(HWND hwnd, POINT at) {
  ClientToScreen(hwnd, &at);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((at.x * 65535 + width / 2) / std::max(1, width - 1));
  input.mi.dy = static_cast<LONG>((at.y * 65535 + height / 2) / std::max(1, height - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
}

TEST(WindowGaugePictures, ThePointerOverARunChartMarkNamesItsTakenReading) {
  WithWindow([](MovraWindow& dlg) {
    using namespace layout;
    GaugePanelWindow& panel = dlg.gaugePanel();
    Press(dlg, dlg.control(IDC_EDIT_INTERVAL), VK_F2);
    ASSERT_TRUE(IsWindowVisible(panel.hwnd()));
    const double values[] = {10.01, 10.07, 9.94};
    for (double v : values) {
      dialog::ShownReading reading = Reading("");
      reading.value = v;
      reading.time = WallClock::now();
      dlg.dialog().gauge().OnReading(reading);
      Press(dlg, panel.control(IDC_GAUGE_TAKE), VK_F9);
    }
    const HWND runChart = panel.control(IDC_GAUGE_RUN_CHART);
    const Picture chart(runChart, true);
    const auto pixels = PixelsOf(chart);
    const auto squares = test::Blobs(pixels, gauge::kUnjudgedColour);
    ASSERT_EQ(squares.size(), 3u) << "no tolerance: three grey squares";
    // Other tests of this prefix open windows on the same desktop meanwhile:
    // the panel above them all, so the pointer is over this run chart.
    SetWindowPos(panel.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(panel.hwnd());
    const POINT mark{static_cast<LONG>(squares[1].cx), static_cast<LONG>(squares[1].cy)};
    MoveMouseTo(runChart, mark);
    const DWORD start = GetTickCount();
    DWORD moved = start;
    MSG msg;
    while (GetTickCount() - start < 4000 && panel.GetText(IDC_GAUGE_POINT_NOTE).rfind("2: ", 0) != 0) {
      // A move another window took first is made again, a pixel off and back.
      if (GetTickCount() - moved > 500) {
        MoveMouseTo(runChart, {mark.x + 1, mark.y});
        MoveMouseTo(runChart, mark);
        moved = GetTickCount();
      }
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      Sleep(10);
    }
    const std::string note = panel.GetText(IDC_GAUGE_POINT_NOTE);
    EXPECT_EQ(note.rfind("2: ", 0), 0u) << note;
    EXPECT_NE(note.find(" 10.070000"), std::string::npos) << note;
  });
}

// The pictures as the panel draws them at 100 % and at 150 % (the panel's
// font 9 pt at 96 and at 144 DPI, the control half as large again): the
// same picture, its marks and lines grown with the font.
TEST(WindowGaugePictures, At150PercentThePicturesGrowWithTheFont) {
  struct Drawn {
    std::vector<std::uint32_t> pixels;
    int width, height;
  };
  auto draw = [](int width, int height, int fontHeight, bool histogram) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const HFONT font = CreateFontW(-fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                   L"MS Shell Dlg");
    const RECT client{0, 0, width, height};
    if (histogram) PaintHistogram(dc, client, font, test::KnownHistogram());
    else PaintRunChart(dc, client, font, test::KnownRunChart());
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    Drawn d{std::vector<std::uint32_t>(p, p + static_cast<std::size_t>(width) * height), width, height};
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    return d;
  };
  auto image = [](const Drawn& d) {
    return test::PixelImage{d.width, d.height, [&d](int x, int y) {
                              const std::uint32_t v = d.pixels[static_cast<std::size_t>(y) * d.width + x];
                              return gauge::Rgb{static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                                static_cast<unsigned char>(v)};
                            }};
  };
  // 303 x 130 dialog units: 530 x 211 px at 100 %, 758 x 358 at 150 %.
  const Drawn small = draw(530, 211, 12, false), large = draw(758, 358, 18, false);
  {
    SCOPED_TRACE("100 %");
    test::ExpectKnownRunChart(image(small));
  }
  {
    SCOPED_TRACE("150 %");
    test::ExpectKnownRunChart(image(large));
  }
  const auto marks = [&](const Drawn& d) { return test::Blobs(image(d), gauge::kWithinColour).at(0).pixels; };
  EXPECT_GT(marks(large), marks(small) * 3 / 2) << "a mark grows with the font";
  const auto lineRows = [&](const Drawn& d) {
    return test::LineRows(image(d), gauge::kOutsideColour, d.width / 4).size();
  };
  EXPECT_GT(lineRows(large), lineRows(small)) << "the limits' lines grow thicker";
  {
    SCOPED_TRACE("histogram at 150 %");
    test::ExpectKnownHistogram(image(draw(758, 407, 18, true)));
  }
}

// The whole reason for a remembered tolerance that cannot be read, a value
// of another type than text included, wrapped within the note as the
// static draws it (SS_LEFT: DrawText with word breaks).
TEST(WindowGaugeView, TheReasonForAnUnreadableRememberedToleranceIsShownWhole) {
  std::string base64;  // a long item with no space
  for (int i = 0; i < 300; ++i) base64 += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37) % 64];
  struct Case {
    const char* name;
    std::string text;  // a REG_SZ, or "" for a REG_BINARY of random bytes
    std::string reason;
  };
  const Case cases[] = {
      {"not_a_number", "lower=abc upper=10.05", "lower limit: not a decimal number (digits, a sign and one point)"},
      {"limits_crossed", "upper=10.050 lower=10.100", "the lower limit 10.100 lies above the upper limit 10.050"},
      {"long_item", base64, "unknown item \"" + base64.substr(0, 24) + "...\""},
      {"binary", "", "the registry value GaugeTolerance is no text (type 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestKey key;
    if (!c.text.empty()) {
      ASSERT_TRUE(RegistrySettingsStore(key.name()).Store(dialog::kGaugeToleranceSetting, c.text));
    } else {
      unsigned char bytes[256];
      for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i * 151 + 7);
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.name().c_str(), L"GaugeTolerance", REG_BINARY, bytes,
                                sizeof bytes),
                ERROR_SUCCESS);
    }
    WithWindow(
        [&](MovraWindow& dlg) {
          const HWND note = dlg.gaugePanel().control(layout::IDC_GAUGE_TOLERANCE_NOTE);
          const std::wstring text = TextOf(note);
          EXPECT_EQ(Utf8FromWide(text), "the remembered tolerance could not be read (" + c.reason + "): none is set");
          RECT client{};
          GetClientRect(note, &client);
          const HDC dc = GetDC(note);
          const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(note, WM_GETFONT, 0, 0)));
          RECT needed{0, 0, client.right, 0};
          DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
          SelectObject(dc, old);
          ReleaseDC(note, dc);
          EXPECT_LE(needed.right, client.right) << "a word runs on past the note's edge";
          EXPECT_LE(needed.bottom, client.bottom) << "lines are cut off below the note";
        },
        key.name());
  }
}

// The panel's box (a save that failed) is owned by the panel: it opens over
// it, and the panel takes no input while it shows.
TEST(WindowGaugeView, ThePanelsBoxIsOwnedByThePanel) {
  WithWindow([](MovraWindow& dlg) {
    HWND owner = nullptr;
    std::wstring shown;
    const DWORD windowThread = GetCurrentThreadId();
    std::thread other([&] {
      HWND box = nullptr;
      for (int i = 0; i < 500 && !box; ++i) {
        struct Search {
          HWND main, panel, found;
        } search{dlg.hwnd(), dlg.gaugePanel().hwnd(), nullptr};
        EnumThreadWindows(
            windowThread,
            [](HWND hwnd, LPARAM lParam) -> BOOL {
              auto* s = reinterpret_cast<Search*>(lParam);
              if (hwnd == s->main || hwnd == s->panel || !IsWindowVisible(hwnd) || !GetDlgItem(hwnd, 0xFFFF))
                return TRUE;
              s->found = hwnd;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        box = search.found;
        if (!box) Sleep(10);
      }
      ASSERT_NE(box, nullptr) << "no box";
      owner = GetWindow(box, GW_OWNER);
      shown = TextOf(GetDlgItem(box, 0xFFFF));
      SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    dlg.gaugePanel().Show();
    dlg.gaugePanel().ShowMessage("save failed: x.csv: No such file or directory");
    other.join();
    EXPECT_EQ(shown, L"save failed: x.csv: No such file or directory");
    EXPECT_EQ(owner, dlg.gaugePanel().hwnd());
    dlg.gaugePanel().Hide();
  });
}

}  // namespace
}  // namespace movra::win32
