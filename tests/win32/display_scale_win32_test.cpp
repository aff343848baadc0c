// SPDX-License-Identifier: GPL-3.0-or-later
// The display at 100, 125, 150, 175 and 200 %: in a box of the size the
// dialog manager gives the template's display at that DPI, the widest
// readings show every character, as the same text drawn unclipped in the
// font the display chose. The tooltip holds the
// reading's note and the publishing state line.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "display_picture.h"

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

// The display on a disabled edit of the template's box at dpi, in a
// window of its own.
class DisplayAt {
 public:
  explicit DisplayAt(int dpi) {
    const SIZE box = DisplayBoxAt(dpi);
    m_window = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, box.cx + 40, box.cy + 40,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The dialog manager draws an edit's WS_BORDER as a client edge.
    m_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED | ES_AUTOHSCROLL, 20, 20,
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
// What the tooltip control holds for the display's tool.
std::wstring TipText(ReadingDisplay& display, HWND owner) {
  wchar_t tip[160] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner;
  tool.uId = 1;
  tool.lpszText = tip;
  SendMessageW(display.tooltipWindow(), TTM_GETTEXTW, std::size(tip), reinterpret_cast<LPARAM>(&tool));
  return tip;
}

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
  // As the window's at 144 DPI (WindowAt150PercentWithSensor).
  if (dpi == 144) {
    EXPECT_EQ(client.right, 241);
  }
  for (const char* reading : kWidestReadings) {
    SCOPED_TRACE(reading);
    const std::wstring text = Wide(reading);
    at.display().ShowReading(text);
    const Shown shown = ShownText(at.display(), at.edit(), text);
    ASSERT_GE(shown.ink.right, shown.ink.left) << "nothing drawn";
    EXPECT_EQ(shown.ink.right - shown.ink.left, shown.inkWhole.right - shown.inkWhole.left)
        << "as wide as the whole text";
    EXPECT_EQ(shown.ink.bottom - shown.ink.top, shown.inkWhole.bottom - shown.inkWhole.top);
    EXPECT_GT(shown.ink.left, 0);
    EXPECT_LT(shown.ink.right, shown.clientWidth - 1) << "clear of the right edge";
    EXPECT_EQ(shown.differFromWhole, 0) << "pixels other than the whole text's";
    EXPECT_EQ(shown.differOnScreen, 0) << "on screen as drawn whole";
    LOGFONTW font{};
    GetObjectW(at.display().drawnFont(), sizeof font, &font);
    std::printf("  %-18s cell %ld px\n", reading, font.lfHeight);
  }
  // Judged: the red of a reading above the limit, in the smaller font.
  at.display().ShowMark(dialog::DisplayJudgement::Outside, L"above upper limit 10.050");
  const std::wstring judged = L"16777.215001";
  at.display().ShowReading(judged);
  const Shown shown = ShownText(at.display(), at.edit(), judged, dialog::DisplayJudgement::Outside);
  EXPECT_EQ(shown.ink.right - shown.ink.left, shown.inkWhole.right - shown.inkWhole.left);
  EXPECT_EQ(shown.differFromWhole, 0) << "judged: pixels other than the whole text's in red";
  EXPECT_EQ(shown.differOnScreen, 0) << "judged: on screen as drawn whole";
}

INSTANTIATE_TEST_SUITE_P(Dpi, DisplayScale, testing::Values(96, 120, 144, 168, 192),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param * 100 / 96) + "Percent";
                         });

// The widest reading of all, "%f" of the most negative finite double (317
// characters, a calibration of k = -1.8e308 could give it): no font size
// holds it on one line, and it is broken over lines, every character
// drawn, clear of the box's edges.
TEST_P(DisplayScale, AReadingNoSizeHoldsOnOneLineShowsWholeOverLines) {
  const int dpi = GetParam();
  DisplayAt at(dpi);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", -1.7976931348623157e308);
  const std::wstring text = Wide(buffer);
  ASSERT_EQ(text.size(), 317u);
  at.display().ShowReading(text);
  const std::vector<std::wstring> lines = at.display().drawnLines();
  ASSERT_GT(lines.size(), 1u);
  std::wstring joined;
  for (const std::wstring& line : lines) joined += line;
  EXPECT_EQ(joined, text) << "every character, in its order";

  RECT client{};
  GetClientRect(at.edit(), &client);
  Picture drawn(client.right, client.bottom);
  SendMessageW(at.edit(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(drawn.dc()), PRF_CLIENT);
  const RECT ink = drawn.ink();
  EXPECT_GT(ink.left, 0);
  EXPECT_GT(ink.top, 0);
  EXPECT_LT(ink.right, client.right - 1);
  EXPECT_LT(ink.bottom, client.bottom - 1);
  // As many inked pixels as the lines drawn unclipped one by one.
  const auto inked = [](const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x) n += p.at(x, y) != p.at(0, 0);
    return n;
  };
  int whole = 0;
  for (const std::wstring& line : lines) {
    Picture alone(client.right * 4, client.bottom * 2);
    const RECT all{0, 0, alone.width(), alone.height()};
    FillRect(alone.dc(), &all, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(alone.dc(), at.display().drawnFont());
    SetBkMode(alone.dc(), TRANSPARENT);
    SetTextColor(alone.dc(), at.display().ColourOf(dialog::DisplayJudgement::None));
    TextOutW(alone.dc(), client.right, client.bottom / 2, line.c_str(), static_cast<int>(line.size()));
    SelectObject(alone.dc(), GetStockObject(SYSTEM_FONT));
    whole += inked(alone);
  }
  EXPECT_EQ(inked(drawn), whole);
  LOGFONTW font{};
  GetObjectW(at.display().drawnFont(), sizeof font, &font);
  std::printf("%d DPI: 317 characters on %zu lines, cell %ld px\n", dpi, lines.size(), font.lfHeight);
}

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

// The publishing state line under the reading's note in the display's
// tooltip, as the Qt window shows it; each alone when the other is none.
TEST(DisplayTooltip, HoldsTheNoteAndThePublishingStateLine) {
  DisplayAt at(96);
  ReadingDisplay& display = at.display();
  const HWND owner = GetParent(at.edit());
  struct Step {
    const wchar_t* note;
    const wchar_t* publishing;
    const wchar_t* tooltip;
  };
  const Step steps[] = {
      {L"above upper limit 10.050", L"", L"above upper limit 10.050"},
      {L"above upper limit 10.050", L"connected to 127.0.0.1", L"above upper limit 10.050\nconnected to 127.0.0.1"},
      {L"", L"connected to 127.0.0.1", L"connected to 127.0.0.1"},
      {L"no answer since 14:03:07", L"offline since 14:03:09 with 3 queued",
       L"no answer since 14:03:07\noffline since 14:03:09 with 3 queued"},
      {L"no answer since 14:03:07", L"", L"no answer since 14:03:07"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(step.tooltip)));
    display.ShowMark(dialog::DisplayJudgement::Stale, step.note);
    display.ShowPublishing(step.publishing);
    EXPECT_EQ(display.tooltip(), step.tooltip);
    EXPECT_EQ(TipText(display, owner), step.tooltip);
  }
}

}  // namespace
}  // namespace movra::win32
