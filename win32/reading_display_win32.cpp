// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "publishing_status.h"
#include "utf8_win32.h"

#include "window_shown.h"
#include "window_text.h"

namespace movra::win32 {
namespace {

constexpr UINT_PTR kToolId = 1;
constexpr int kMargin = 2;  // px between the frame and the first digit
// A glyph's ink may reach a little beyond its advance, either side.
constexpr int kOverhang = 3;  // px

// The window's text, whatever its length.
}  // namespace

// The tooltip goes with the dialog that owns it; the font only after the
// display is gone, so that it draws in it to the end.
ReadingDisplay::~ReadingDisplay() {
  Detach();
  m_buffer.Release();
  for (Face& face : m_faces) Unload(face);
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
  // The edit keeps its font until it has the new one.
  const HFONT old = std::exchange(m_faces[0].font, nullptr);
  for (Face& face : m_faces) Unload(face);
  m_face = &m_faces[0];
  m_averageWidth = MulDiv(dialog::kDisplayFontAverageWidth, static_cast<int>(dpi), 96);
  Load(m_faces[0], MulDiv(dialog::kDisplayFontCell, static_cast<int>(dpi), 96));
  SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_faces[0].font), TRUE);
  if (old) {
    if (m_fontInDc == old) {
      SelectObject(m_buffer.dc(), GetStockObject(SYSTEM_FONT));
      m_fontInDc = nullptr;
    }
    DeleteObject(old);
  }
  m_fitWidth = m_fitRoom = -1;
  RECT client{};
  GetClientRect(m_edit, &client);
  m_room = client.right - 2 * kMargin;
  m_height = client.bottom;
  ChooseFace();
  UpdateTooltip();
}

void ReadingDisplay::Load(Face& face, int cell) {
  Unload(face);
  // A positive height is the character cell's, internal leading included;
  // a smaller face keeps the template's proportions.
  const int width = MulDiv(m_averageWidth, cell, m_faces[0].cell > 0 ? m_faces[0].cell : cell);
  face.font = CreateFontW(cell, std::max(width, 1), 0, 0, dialog::kDisplayFontWeight, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0,
                          WideFromUtf8(dialog::kDisplayFontFace).value_or(L"Arial").c_str());
  face.cell = cell;
  if (const HDC dc = GetDC(m_edit)) {
    const HGDIOBJ old = SelectObject(dc, face.font);
    GetCharWidth32W(dc, 0, static_cast<UINT>(face.advances.size() - 1), face.advances.data());
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    face.metrics.cellHeight = text.tmHeight;
    face.metrics.ascent = text.tmAscent;
    GLYPHMETRICS glyph{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    if (GetGlyphOutlineW(dc, L'0', GGO_METRICS, &glyph, 0, nullptr, &identity) != GDI_ERROR) {
      face.metrics.inkHeight = static_cast<int>(glyph.gmBlackBoxY);
      face.metrics.inkTop = glyph.gmptGlyphOrigin.y;
    }
    SelectObject(dc, old);
    ReleaseDC(m_edit, dc);
  }
}

void ReadingDisplay::Unload(Face& face) {
  if (face.font) {
    if (m_fontInDc == face.font) {
      if (m_buffer.dc()) SelectObject(m_buffer.dc(), GetStockObject(SYSTEM_FONT));
      m_fontInDc = nullptr;
    }
    DeleteObject(face.font);
  }
  for (GlyphStrip& strip : face.strips) {
    strip.buffer.Release();
    strip.height = 0;
  }
  face.font = nullptr;
  face.cell = 0;
  face.advances.fill(0);
  face.metrics = {};
}

ReadingDisplay::Face& ReadingDisplay::FaceOf(int cell) {
  for (Face& face : m_faces)
    if (face.cell == cell) return face;
  Face* slot = nullptr;
  for (std::size_t i = 1; i < m_faces.size() && !slot; ++i)
    if (m_faces[i].cell == 0) slot = &m_faces[i];
  for (std::size_t i = 1; i < m_faces.size() && !slot; ++i)
    if (&m_faces[i] != m_face) slot = &m_faces[i];
  Load(*slot, cell);
  return *slot;
}

int ReadingDisplay::TextWidth(const Face& face, const std::wstring& text) const {
  int width = 0;
  for (const wchar_t c : text) {
    if (c >= face.advances.size() || face.advances[c] <= 0) {
      SIZE extent{};
      const HDC dc = GetDC(m_edit);
      const HGDIOBJ old = SelectObject(dc, face.font);
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      SelectObject(dc, old);
      ReleaseDC(m_edit, dc);
      return extent.cx;
    }
    width += face.advances[c];
  }
  return width;
}

std::vector<double> ReadingDisplay::Advances(const Face& face, const std::wstring& text) const {
  std::vector<double> advances;
  advances.reserve(text.size());
  for (const wchar_t c : text) {
    if (c < face.advances.size() && face.advances[c] > 0) {
      advances.push_back(face.advances[c]);
    } else {
      advances.push_back(TextWidth(face, std::wstring(1, c)));
    }
  }
  return advances;
}

bool ReadingDisplay::ChooseFace() {
  if (!m_faces[0].font) return false;
  const int room = m_room;
  // Nothing to hold, or no box yet.
  if (m_text.empty() || room <= 0) {
    const bool changed = m_face != &m_faces[0] || m_wrapped;
    m_face = &m_faces[0];
    m_wrapped = false;
    m_breaks.clear();
    m_fitWidth = m_fitRoom = -1;
    return changed;
  }
  const int width = TextWidth(m_faces[0], m_text);
  if (width == m_fitWidth && room == m_fitRoom && !m_wrapped) return false;
  const Face* before = m_face;
  const bool wrappedBefore = m_wrapped;
  if (width != m_fitWidth || room != m_fitRoom) {
    m_fitWidth = width;
    m_fitRoom = room;
    const int cell = dialog::FittingFontSize(m_faces[0].cell, room, [&](int size) {
      return size == m_faces[0].cell ? width : TextWidth(FaceOf(size), m_text);
    });
    m_face = &FaceOf(cell);
    m_wrapped = TextWidth(*m_face, m_text) > room;
    if (m_wrapped) {
      const auto height = [&](int size) {
        const Face& face = FaceOf(size);
        return static_cast<double>(dialog::LineBreaks(Advances(face, m_text), room).size() + 1) *
               face.metrics.cellHeight;
      };
      m_face = &FaceOf(dialog::FittingFontSize(m_faces[0].cell, m_height, height));
    }
  }
  m_breaks.clear();
  if (m_wrapped) m_breaks = dialog::LineBreaks(Advances(*m_face, m_text), room);
  return m_face != before || m_wrapped || wrappedBefore;
}

std::vector<std::wstring> ReadingDisplay::drawnLines() const {
  std::vector<std::wstring> lines;
  std::size_t from = 0;
  for (const std::size_t to : m_breaks) {
    lines.push_back(m_text.substr(from, to - from));
    from = to;
  }
  lines.push_back(m_text.substr(from));
  return lines;
}

void ReadingDisplay::DrawLines(HDC dc, const RECT& clip, int height) const {
  const std::vector<std::wstring> lines = drawnLines();
  const int lineHeight = m_face->metrics.cellHeight;
  int top = (height - static_cast<int>(lines.size()) * lineHeight) / 2;
  for (const std::wstring& line : lines) {
    ExtTextOutW(dc, kMargin, top, ETO_CLIPPED, &clip, line.c_str(), static_cast<UINT>(line.size()), nullptr);
    top += lineHeight;
  }
}

void ReadingDisplay::ShowReading(const std::wstring& text) { SetWindowTextW(m_edit, text.c_str()); }

bool ReadingDisplay::ChangedArea(std::wstring_view before, std::wstring_view text, RECT& area) const {
  std::size_t first = 0;
  while (first < before.size() && first < text.size() && before[first] == text[first]) ++first;
  if (first == before.size() && first == text.size()) return false;
  GetClientRect(m_edit, &area);
  const std::array<int, 128>& advances = m_face->advances;
  int left = kMargin;
  for (std::size_t i = 0; i < first; ++i) {
    if (text[i] >= advances.size() || advances[text[i]] <= 0) return true;
    left += advances[text[i]];
  }
  area.left = std::max<LONG>(area.left, left - kOverhang);
  return true;
}

bool ReadingDisplay::FitByAdvances(const std::wstring& text, int room, int& fit) const {
  int width = 0;
  fit = 0;
  for (const wchar_t c : text) {
    if (c >= m_face->advances.size() || m_face->advances[c] <= 0) return false;
    width += m_face->advances[c];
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
  if (m_fontDc != memory || m_fontInDc != m_face->font) {
    SelectObject(memory, m_face->font);
    SetBkMode(memory, TRANSPARENT);
    m_fontDc = memory;
    m_fontInDc = m_face->font;
  }
  FillRect(memory, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (m_wrapped) {
    SetTextColor(memory, ColourOf(m_judgement));
    DrawLines(memory, area, client.bottom);
  } else if (!m_text.empty()) {
    const COLORREF colour = ColourOf(m_judgement);
    const Place place = PlaceText(memory, client.right, client.bottom);
    // From the first character whose ink may reach the area: the ones
    // before it stand where they stood, and TextOutW places each by its
    // advance.
    const std::array<int, 128>& advances = m_face->advances;
    int x = kMargin;
    int from = 0;
    if (place.byAdvances)
      while (from < place.fit && x + advances[m_text[static_cast<std::size_t>(from)]] + kOverhang <= area.left)
        x += advances[m_text[static_cast<std::size_t>(from++)]];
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
  std::array<GlyphStrip, 4>& strips = m_face->strips;
  const std::array<int, 128>& advances = m_face->advances;
  GlyphStrip* strip = nullptr;
  for (GlyphStrip& s : strips)
    if (s.height == height && s.top == top && s.colour == colour) return &s;
  // The first unused, or else the first: four colours at most come round.
  for (GlyphStrip& s : strips) {
    if (s.height == 0) {
      strip = &s;
      break;
    }
  }
  if (!strip) strip = &strips[0];
  strip->height = 0;
  int width = kOverhang;
  for (const wchar_t c : dialog::kReadingCharacters) width += advances[c] + 2 * kOverhang;
  const HDC memory = strip->buffer.Get(dc, width, height);
  if (!memory) return nullptr;
  const RECT all{0, 0, width, height};
  FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ old = SelectObject(memory, m_face->font);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, colour);
  strip->x.fill(-1);
  int x = kOverhang;
  for (const wchar_t c : dialog::kReadingCharacters) {
    if (advances[c] > 0) {
      ExtTextOutW(memory, x, top, 0, nullptr, &c, 1, nullptr);
      strip->x[c] = x;
    }
    x += advances[c] + 2 * kOverhang;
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
    if (strip->x[c] >= 0 && inkOutside(strip->x[c], advances[c])) strip->x[c] = -1;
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
    const int right = std::min<int>({x + m_face->advances[c], area.right, m_buffer.width()});
    for (int row = top; row < bottom && left < right; ++row) {
      const std::uint32_t* source =
          strip.buffer.pixels() + static_cast<std::ptrdiff_t>(row) * strip.buffer.width() + strip.x[c] + (left - x);
      std::uint32_t* target = m_buffer.pixels() + static_cast<std::ptrdiff_t>(row) * m_buffer.width() + left;
      std::copy(source, source + (right - left), target);
    }
    x += m_face->advances[c];
  }
  return true;
}

void ReadingDisplay::ShowMark(dialog::DisplayJudgement judgement, const std::wstring& note) {
  m_judgement = judgement;
  m_note = note;
  UpdateTooltip();
  InvalidateRect(m_edit, nullptr, FALSE);
}

void ReadingDisplay::ShowPublishing(const std::wstring& line) {
  if (line == m_publishing) return;
  m_publishing = line;
  UpdateTooltip();
}

COLORREF ReadingDisplay::ColourOf(dialog::DisplayJudgement judgement) const {
  if (const auto colour = dialog::JudgementColour(judgement)) return Colour(*colour);
  return GetSysColor(COLOR_WINDOWTEXT);
}

void ReadingDisplay::UpdateTooltip() {
  m_tooltip = dialog::DisplayTooltip(m_note, m_publishing);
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
  // Only characters that fit whole: a cut digit reads as another one. The
  // face holds them all, but for a text no font size holds.
  const int room = width - 2 * kMargin;
  place.byAdvances = FitByAdvances(m_text, room, place.fit);
  if (!place.byAdvances) {
    SIZE extent{};
    GetTextExtentExPointW(dc, m_text.c_str(), static_cast<int>(m_text.size()), room, &place.fit, nullptr, &extent);
  }
  // The digits' ink, top to bottom, in the middle of the box; the cell
  // (60 px) is taller than the ink (about 38 px for Arial).
  const Metrics& metrics = m_face->metrics;
  place.top = (height - metrics.cellHeight) / 2;
  if (metrics.inkHeight > 0) place.top = (height - metrics.inkHeight) / 2 + metrics.inkTop - metrics.ascent;
  return place;
}

void ReadingDisplay::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(m_edit, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (m_text.empty()) return;
  const HGDIOBJ old = SelectObject(dc, m_face->font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourOf(m_judgement));
  if (m_wrapped) {
    DrawLines(dc, client, client.bottom);
  } else {
    const Place place = PlaceText(dc, client.right, client.bottom);
    TextOutW(dc, kMargin, place.top, m_text.c_str(), place.fit);
  }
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
      bool changed = self->ChangedArea(self->m_text, text, area);
      self->m_text = std::move(text);
      // Another size, or lines, draw every character elsewhere.
      if (self->ChooseFace()) changed = GetClientRect(hwnd, &area) != FALSE;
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
    case WM_SIZE:
      // Another room may need another size.
      self->m_room = static_cast<int>(LOWORD(lParam)) - 2 * kMargin;
      self->m_height = static_cast<int>(HIWORD(lParam));
      self->m_fitWidth = -1;
      if (self->ChooseFace()) InvalidateRect(hwnd, nullptr, FALSE);
      return CallWindowProcW(self->m_editProc, hwnd, message, wParam, lParam);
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
