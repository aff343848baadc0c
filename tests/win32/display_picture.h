// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The large display's pixels beside the same text drawn unclipped: every
// character of a reading shows when the two are the same.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "reading_display_win32.h"

namespace movra::win32 {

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
  // The rectangle of the pixels other than the top left one; right and
  // bottom inclusive, right < left for none.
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

// How the display's edit shows text: the pixels that differ from text
// drawn unclipped in the display's font and colour (aligned by their ink),
// counted both as the display draws itself whole (WM_PRINTCLIENT) and as
// its window shows it after its partial repaints; the ink's place.
struct Shown {
  int differFromWhole = -1;  // in the drawn picture, the pixels not the whole text's
  int differOnScreen = -1;   // the window's pixels not the drawn picture's
  RECT ink{};                // the drawn text's ink in the client area
  RECT inkWhole{};           // the whole text's, as wide and high
  int clientWidth = 0, clientHeight = 0;
};

inline Shown ShownText(ReadingDisplay& display, HWND edit, const std::wstring& text,
                       dialog::DisplayJudgement judgement = dialog::DisplayJudgement::None) {
  Shown shown;
  RECT client{};
  GetClientRect(edit, &client);
  shown.clientWidth = client.right;
  shown.clientHeight = client.bottom;
  Picture drawn(client.right, client.bottom);
  SendMessageW(edit, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(drawn.dc()), PRF_CLIENT);
  Picture screen(client.right, client.bottom);
  const HDC window = GetDC(edit);
  BitBlt(screen.dc(), 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
  ReleaseDC(edit, window);

  // The same text on a face four times as wide and twice as high.
  Picture whole(client.right * 4, client.bottom * 2);
  const RECT all{0, 0, whole.width(), whole.height()};
  FillRect(whole.dc(), &all, GetSysColorBrush(COLOR_BTNFACE));
  SelectObject(whole.dc(), display.drawnFont());
  SetBkMode(whole.dc(), TRANSPARENT);
  SetTextColor(whole.dc(), display.ColourOf(judgement));
  TextOutW(whole.dc(), client.right, client.bottom / 2, text.c_str(), static_cast<int>(text.size()));
  SelectObject(whole.dc(), GetStockObject(SYSTEM_FONT));

  shown.ink = drawn.ink();
  shown.inkWhole = whole.ink();
  const int dx = shown.inkWhole.left - shown.ink.left, dy = shown.inkWhole.top - shown.ink.top;
  shown.differFromWhole = shown.differOnScreen = 0;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      const bool inside = x + dx >= 0 && y + dy >= 0 && x + dx < whole.width() && y + dy < whole.height();
      shown.differFromWhole += !inside || drawn.at(x, y) != whole.at(x + dx, y + dy);
      shown.differOnScreen += screen.at(x, y) != drawn.at(x, y);
    }
  return shown;
}

}  // namespace movra::win32
