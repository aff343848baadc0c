// SPDX-License-Identifier: GPL-3.0-or-later
// The display at 100, 125, 150, 175 and 200 %: in a box of the size the
// dialog manager gives the template's display at that DPI, the widest
// readings show every character, as the same text drawn unclipped in the
// font the display chose.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "reading_display_win32.h"

namespace movra::win32 {
namespace {

// What the dialog manager makes of a DS_SETFONT template at dpi: its font,
// MS Shell Dlg 9 pt, gives the base units (the mean width of the 52
// letters, rounded, and the cell's height), and x dialog units are x *
// base / 4 px, y units y * base / 8.
SIZE DisplayBoxAt(int dpi) {
  const HFONT font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, L"MS Shell Dlg");
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE letters{};
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  const int baseX = (letters.cx / 26 + 1) / 2, baseY = metrics.tmHeight;
  for (const dialog::ControlSpec& c : dialog::MainDialogTemplate())
    if (c.id == dialog::IDC_EDIT_VALUE) return {MulDiv(c.w, baseX, 4), MulDiv(c.h, baseY, 8)};
  return {};
}

// A 32-bit picture of width x height px.
class Picture {
 public:
  Picture(int width, int height) : m_width(width), m_height(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
  }
  ~Picture() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  HDC dc() const { return m_dc; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  std::uint32_t at(int x, int y) const {
    GdiFlush();
    return static_cast<const std::uint32_t*>(m_bits)[static_cast<std::size_t>(y) * m_width + x] & 0xFFFFFF;
  }
  // The rectangle of the pixels other than the first; right and bottom
  // inclusive, right < left for none.
  RECT ink() const {
    const std::uint32_t background = at(0, 0);
    RECT r{m_width, m_height, -1, -1};
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        if (at(x, y) != background)
          r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x),
               std::max<LONG>(r.bottom, y)};
    return r;
  }

 private:
  int m_width, m_height;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
  void* m_bits = nullptr;
};

// The display on a disabled edit of the template's box at dpi, in a
// window of its own.
class DisplayAt {
 public:
  explicit DisplayAt(int dpi) {
    const SIZE box = DisplayBoxAt(dpi);
    m_window = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, box.cx + 40, box.cy + 40,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_edit = CreateWindowExW(0, L"EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED | ES_AUTOHSCROLL, 20, 20,
                             box.cx, box.cy, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_display.Attach(m_window, m_edit, static_cast<UINT>(dpi));
  }
  ~DisplayAt() {
    DestroyWindow(m_window);
  }
  DisplayAt(const DisplayAt&) = delete;
  DisplayAt& operator=(const DisplayAt&) = delete;
  ReadingDisplay& display() { return m_display; }
  HWND edit() const { return m_edit; }

 private:
  HWND m_window = nullptr, m_edit = nullptr;
  ReadingDisplay m_display;
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The widest readings: the issue's, the 24-bit count's largest at 0.001
// and 0.0001 with and without its sign, a gain of 1000 (a unit of 1 um)
// with an offset that keeps the sign, and one below -50 (an offset of -70).
const char* const kWidestReadings[] = {
    "26.400000",       "10.050001",        "-57.655000",      "16777.215000",           "-16777.215000",
    "1677.721500",     "-1677.721500",     "16777215.000000", "-16777285.000000",       "-16777215.000000",
    "-888888888.888888"};

class DisplayScale : public testing::TestWithParam<int> {};

// Drawn whole (WM_PRINTCLIENT) and as the window shows it after each
// reading's partial repaint, the ink is that of the text drawn unclipped
// in the display's font, and it all lies inside the box.
TEST_P(DisplayScale, EveryCharacterOfTheWidestReadingsShows) {
  const int dpi = GetParam();
  DisplayAt at(dpi);
  RECT client{};
  GetClientRect(at.edit(), &client);
  std::printf("%d DPI: the display's client area %ld x %ld px\n", dpi, client.right, client.bottom);
  for (const char* reading : kWidestReadings) {
    SCOPED_TRACE(reading);
    const std::wstring text = Wide(reading);
    at.display().ShowReading(text);
    Picture drawn(client.right, client.bottom);
    SendMessageW(at.edit(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(drawn.dc()), PRF_CLIENT);
    Picture shown(client.right, client.bottom);
    const HDC window = GetDC(at.edit());
    BitBlt(shown.dc(), 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    ReleaseDC(at.edit(), window);

    // The same text, its font and colour, on a face four times as wide.
    Picture whole(client.right * 4, client.bottom * 2);
    const RECT all{0, 0, whole.width(), whole.height()};
    FillRect(whole.dc(), &all, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(whole.dc(), at.display().drawnFont());
    SetBkMode(whole.dc(), TRANSPARENT);
    SetTextColor(whole.dc(), at.display().colourOf(dialog::DisplayJudgement::None));
    TextOutW(whole.dc(), client.right, client.bottom / 2, text.c_str(), static_cast<int>(text.size()));
    SelectObject(whole.dc(), GetStockObject(SYSTEM_FONT));

    const RECT inkWhole = whole.ink(), inkDrawn = drawn.ink();
    ASSERT_GE(inkDrawn.right, inkDrawn.left) << "nothing drawn";
    EXPECT_EQ(inkDrawn.right - inkDrawn.left, inkWhole.right - inkWhole.left) << "as wide as the whole text";
    EXPECT_EQ(inkDrawn.bottom - inkDrawn.top, inkWhole.bottom - inkWhole.top);
    EXPECT_GT(inkDrawn.left, 0);
    EXPECT_LT(inkDrawn.right, client.right - 1) << "clear of the right edge";
    int differ = 0;
    const int dx = inkWhole.left - inkDrawn.left, dy = inkWhole.top - inkDrawn.top;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        const bool inside = x + dx >= 0 && y + dy >= 0 && x + dx < whole.width() && y + dy < whole.height();
        differ += !inside || drawn.at(x, y) != whole.at(x + dx, y + dy);
      }
    EXPECT_EQ(differ, 0) << "pixels other than the whole text's";
    int shownDiffer = 0;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) shownDiffer += shown.at(x, y) != drawn.at(x, y);
    EXPECT_EQ(shownDiffer, 0) << "on screen as drawn whole";
    LOGFONTW font{};
    GetObjectW(at.display().drawnFont(), sizeof font, &font);
    std::printf("  %-18s cell %ld px\n", reading, font.lfHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, DisplayScale, testing::Values(96, 120, 144, 168, 192),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param * 100 / 96) + "Percent";
                         });

// The reading that fits keeps the template's font: it shrinks only for a
// text the box cannot hold, and grows back after it.
TEST(DisplayScale, OnlyATextTooWideShrinksTheFont) {
  DisplayAt at(144);
  const auto cell = [&] {
    LOGFONTW font{};
    GetObjectW(at.display().drawnFont(), sizeof font, &font);
    return font.lfHeight;
  };
  at.display().ShowReading(L"1.5");
  EXPECT_EQ(at.display().drawnFont(), at.display().font());
  EXPECT_EQ(cell(), 90);
  at.display().ShowReading(L"16777.215000");
  EXPECT_LT(cell(), 90);
  at.display().ShowReading(L"1.5");
  EXPECT_EQ(at.display().drawnFont(), at.display().font());
}

}  // namespace
}  // namespace movra::win32
