// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "window_shown.h"

namespace movra::win32 {
namespace {

constexpr UINT_PTR kToolId = 1;
constexpr int kMargin = 2;  // px between the frame and the first digit
// A glyph's ink may reach a little beyond its advance, either side.
constexpr int kOverhang = 3;  // px

// The window's text, whatever its length.
std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

// The tooltip goes with the dialog that owns it; the font only after the
// display is gone, so that it draws in it to the end.
ReadingDisplay::~ReadingDisplay() {
  Detach();
  m_buffer.Release();
  if (m_font) DeleteObject(m_font);
}

void ReadingDisplay::Attach(HWND dialog, HWND edit, UINT dpi) {
  m_dialog = dialog;
  m_edit = edit;
  // The window procedure replaced, not a comctl32 subclass: under wine
  // that looks its data up in a window property, a wineserver request for
  // every message. GWLP_USERDATA is the application's, the edit class
  // keeps its own in the window's extra bytes.
  SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_text = WindowText(edit);
  m_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReadingDisplay::DisplayProc)));

  // Over a disabled control the mouse goes to the dialog: the tool is the
  // display's rectangle of the dialog, its mouse messages relayed by the
  // dialog (RelayMouse) rather than by a subclass of the tooltip's.
  m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = dialog;
  tool.uId = kToolId;
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(m_tip, TTM_ACTIVATE, FALSE, 0);
  SetDpi(dpi);
}

void ReadingDisplay::Detach() {
  if (!m_edit) return;
  if (m_editProc) SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProc));
  SetWindowLongPtrW(m_edit, GWLP_USERDATA, 0);
  m_edit = nullptr;
}

void ReadingDisplay::RelayMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const {
  if (!m_tip || m_tooltip.empty()) return;
  MSG msg{hwnd, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
  const DWORD at = GetMessagePos();
  msg.pt = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  SendMessageW(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void ReadingDisplay::SetDpi(UINT dpi) {
  // The sizes Windows makes the font from at 96 DPI; a positive height is
  // the character cell's, internal leading included.
  const HFONT font = CreateFontW(MulDiv(60, static_cast<int>(dpi), 96), MulDiv(20, static_cast<int>(dpi), 96), 0,
                                 0, 1000, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, L"Arial");
  SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (m_fontDc && m_fontDc == m_buffer.dc()) SelectObject(m_fontDc, GetStockObject(SYSTEM_FONT));
  m_fontDc = nullptr;
  if (m_font) DeleteObject(m_font);
  m_font = font;
  m_advances.fill(0);
  m_metrics = {};
  for (GlyphStrip& strip : m_strips) strip.height = 0;
  if (const HDC dc = GetDC(m_edit)) {
    const HGDIOBJ old = SelectObject(dc, m_font);
    GetCharWidth32W(dc, 0, static_cast<UINT>(m_advances.size() - 1), m_advances.data());
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    m_metrics.cellHeight = text.tmHeight;
    m_metrics.ascent = text.tmAscent;
    GLYPHMETRICS glyph{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    if (GetGlyphOutlineW(dc, L'0', GGO_METRICS, &glyph, 0, nullptr, &identity) != GDI_ERROR) {
      m_metrics.inkHeight = static_cast<int>(glyph.gmBlackBoxY);
      m_metrics.inkTop = glyph.gmptGlyphOrigin.y;
    }
    SelectObject(dc, old);
    ReleaseDC(m_edit, dc);
  }
  UpdateTooltip();
}

void ReadingDisplay::ShowReading(const std::wstring& text) { SetWindowTextW(m_edit, text.c_str()); }

bool ReadingDisplay::ChangedArea(std::wstring_view before, std::wstring_view text, RECT& area) const {
  std::size_t first = 0;
  while (first < before.size() && first < text.size() && before[first] == text[first]) ++first;
  if (first == before.size() && first == text.size()) return false;
  GetClientRect(m_edit, &area);
  int left = kMargin;
  for (std::size_t i = 0; i < first; ++i) {
    if (text[i] >= m_advances.size() || m_advances[text[i]] <= 0) return true;
    left += m_advances[text[i]];
  }
  area.left = std::max<LONG>(area.left, left - kOverhang);
  return true;
}

bool ReadingDisplay::FitByAdvances(const std::wstring& text, int room, int& fit) const {
  int width = 0;
  fit = 0;
  for (const wchar_t c : text) {
    if (c >= m_advances.size() || m_advances[c] <= 0) return false;
    width += m_advances[c];
    if (width > room) break;
    ++fit;
  }
  return true;
}

void ReadingDisplay::Draw(HDC dc, const RECT& area) {
  RECT client{};
  GetClientRect(m_edit, &client);
  const HDC memory = m_buffer.Get(dc, client.right, client.bottom);
  if (!memory) {
    Paint(dc);
    return;
  }
  if (m_fontDc != memory) {
    SelectObject(memory, m_font);
    SetBkMode(memory, TRANSPARENT);
    m_fontDc = memory;
  }
  FillRect(memory, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (!m_text.empty()) {
    const COLORREF colour = colourOf(m_judgement);
    const Place place = PlaceText(memory, client.right, client.bottom);
    // From the first character whose ink may reach the area: the ones
    // before it stand where they stood, and TextOutW places each by its
    // advance.
    int x = kMargin;
    int from = 0;
    if (place.byAdvances)
      while (from < place.fit && x + m_advances[m_text[static_cast<std::size_t>(from)]] + kOverhang <= area.left)
        x += m_advances[m_text[static_cast<std::size_t>(from++)]];
    const GlyphStrip* strip = place.byAdvances ? Strip(memory, colour, client.bottom, place.top) : nullptr;
    if (!strip ||
        !CopyGlyphs(*strip, static_cast<std::size_t>(from), static_cast<std::size_t>(place.fit), x, area)) {
      SetTextColor(memory, colour);
      ExtTextOutW(memory, x, place.top, ETO_CLIPPED, &area, m_text.c_str() + from,
                  static_cast<UINT>(place.fit - from), nullptr);
    }
  }
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top,
         SRCCOPY);
}

const ReadingDisplay::GlyphStrip* ReadingDisplay::Strip(HDC dc, COLORREF colour, int height, int top) {
  GlyphStrip* strip = nullptr;
  for (GlyphStrip& s : m_strips)
    if (s.height == height && s.top == top && s.colour == colour) return &s;
  // The first unused, or else the first: four colours at most come round.
  for (GlyphStrip& s : m_strips) {
    if (s.height == 0) {
      strip = &s;
      break;
    }
  }
  if (!strip) strip = &m_strips[0];
  strip->height = 0;
  int width = kOverhang;
  for (const wchar_t c : dialog::kReadingCharacters) width += m_advances[c] + 2 * kOverhang;
  const HDC memory = strip->buffer.Get(dc, width, height);
  if (!memory) return nullptr;
  const RECT all{0, 0, width, height};
  FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ old = SelectObject(memory, m_font);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, colour);
  strip->x.fill(-1);
  int x = kOverhang;
  for (const wchar_t c : dialog::kReadingCharacters) {
    if (m_advances[c] > 0) {
      ExtTextOutW(memory, x, top, 0, nullptr, &c, 1, nullptr);
      strip->x[c] = x;
    }
    x += m_advances[c] + 2 * kOverhang;
  }
  SelectObject(memory, old);
  GdiFlush();
  // A cell holds its character only when none of its ink falls outside
  // the advance: that ink would be the neighbour's to draw over.
  const std::uint32_t face = strip->buffer.pixels()[0] & 0xFFFFFF;
  const auto inkOutside = [&](int cell, int advance) {
    for (int row = 0; row < height; ++row) {
      const std::uint32_t* line = strip->buffer.pixels() + static_cast<std::ptrdiff_t>(row) * width;
      for (int column = cell - kOverhang; column < cell + advance + kOverhang; ++column)
        if ((column < cell || column >= cell + advance) && (line[column] & 0xFFFFFF) != face) return true;
    }
    return false;
  };
  for (const wchar_t c : dialog::kReadingCharacters)
    if (strip->x[c] >= 0 && inkOutside(strip->x[c], m_advances[c])) strip->x[c] = -1;
  strip->colour = colour;
  strip->height = height;
  strip->top = top;
  return strip;
}

bool ReadingDisplay::CopyGlyphs(const GlyphStrip& strip, std::size_t from, std::size_t fit, int x,
                                const RECT& area) {
  for (std::size_t i = from; i < fit; ++i)
    if (m_text[i] >= strip.x.size() || strip.x[m_text[i]] < 0) return false;
  const int top = std::max<int>(area.top, 0), bottom = std::min<int>(area.bottom, m_buffer.height());
  GdiFlush();  // the face GDI filled is there
  for (std::size_t i = from; i < fit; ++i) {
    const wchar_t c = m_text[i];
    const int left = std::max<int>(x, area.left);
    const int right = std::min<int>({x + m_advances[c], area.right, m_buffer.width()});
    for (int row = top; row < bottom && left < right; ++row) {
      const std::uint32_t* source =
          strip.buffer.pixels() + static_cast<std::ptrdiff_t>(row) * strip.buffer.width() + strip.x[c] + (left - x);
      std::uint32_t* target = m_buffer.pixels() + static_cast<std::ptrdiff_t>(row) * m_buffer.width() + left;
      std::copy(source, source + (right - left), target);
    }
    x += m_advances[c];
  }
  return true;
}

void ReadingDisplay::ShowMark(dialog::DisplayJudgement judgement, const std::wstring& note) {
  m_judgement = judgement;
  m_tooltip = note;
  UpdateTooltip();
  InvalidateRect(m_edit, nullptr, FALSE);
}

COLORREF ReadingDisplay::colourOf(dialog::DisplayJudgement judgement) const {
  switch (judgement) {
    case dialog::DisplayJudgement::Within: return kWithinColour;
    case dialog::DisplayJudgement::Outside: return kOutsideColour;
    case dialog::DisplayJudgement::Stale: return kStaleColour;
    case dialog::DisplayJudgement::None: break;
  }
  return GetSysColor(COLOR_WINDOWTEXT);
}

void ReadingDisplay::UpdateTooltip() {
  if (!m_tip) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = m_dialog;
  tool.uId = kToolId;
  RECT r{};
  GetWindowRect(m_edit, &r);
  MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&r), 2);
  tool.rect = r;
  SendMessageW(m_tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  tool.lpszText = const_cast<wchar_t*>(m_tooltip.c_str());
  SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(m_tip, TTM_ACTIVATE, m_tooltip.empty() ? FALSE : TRUE, 0);
}

ReadingDisplay::Place ReadingDisplay::PlaceText(HDC dc, int width, int height) const {
  Place place;
  // Only characters that fit whole: a cut digit reads as another one.
  const int room = width - 2 * kMargin;
  place.byAdvances = FitByAdvances(m_text, room, place.fit);
  if (!place.byAdvances) {
    SIZE extent{};
    GetTextExtentExPointW(dc, m_text.c_str(), static_cast<int>(m_text.size()), room, &place.fit, nullptr, &extent);
  }
  // The digits' ink, top to bottom, in the middle of the box; the cell
  // (60 px) is taller than the ink (about 38 px for Arial).
  place.top = (height - m_metrics.cellHeight) / 2;
  if (m_metrics.inkHeight > 0) place.top = (height - m_metrics.inkHeight) / 2 + m_metrics.inkTop - m_metrics.ascent;
  return place;
}

void ReadingDisplay::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(m_edit, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (m_text.empty()) return;
  const HGDIOBJ old = SelectObject(dc, m_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colourOf(m_judgement));
  const Place place = PlaceText(dc, client.right, client.bottom);
  TextOutW(dc, kMargin, place.top, m_text.c_str(), place.fit);
  SelectObject(dc, old);
}

LRESULT CALLBACK ReadingDisplay::DisplayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ReadingDisplay*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      self->Draw(dc, ps.rcPaint);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      self->Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // The text is the display's own, never the edit's: the edit would move
    // its caret and redraw itself for each reading, which it never shows.
    // Nor DefWindowProc's: under wine that stores it in the wineserver, a
    // round trip for every reading. WM_GETTEXT answers with it, as it
    // would with the edit's.
    case WM_SETTEXT: {
      std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      if (text == self->m_text) return TRUE;
      RECT area{};
      const bool changed = self->ChangedArea(self->m_text, text, area);
      self->m_text = std::move(text);
      NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
      if (changed) {
        if (Shown(hwnd)) {
          // Drawn now, not at a paint to come: the paint message costs
          // wine more wineserver requests than the drawing.
          const HDC dc = GetDC(hwnd);
          self->Draw(dc, area);
          ReleaseDC(hwnd, dc);
        } else {
          InvalidateRect(hwnd, &area, FALSE);
        }
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const std::size_t n = std::min<std::size_t>(self->m_text.size(), wParam - 1);
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      std::copy_n(self->m_text.data(), n, out);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(self->m_text.size());
    case WM_NCDESTROY: {
      const WNDPROC proc = self->m_editProc;
      self->Detach();
      return CallWindowProcW(proc, hwnd, message, wParam, lParam);
    }
    default:
      return CallWindowProcW(self->m_editProc, hwnd, message, wParam, lParam);
  }
}

}  // namespace movra::win32
