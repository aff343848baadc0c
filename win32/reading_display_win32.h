// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "back_buffer.h"
#include "dialog_view.h"
#include "display_style.h"
#include "reading_sink.h"

namespace movra::win32 {

// A colour of the dialog's style.
constexpr COLORREF Colour(dialog::Rgb c) { return RGB(c.red, c.green, c.blue); }

// The large reading: the template's disabled edit, drawn by us in the
// normal text colour or the judgement's (a disabled edit draws grey), in the
// display font of the dialog's style scaled by the DPI, every character of
// the reading inside the box: where the box cannot hold a text in that font,
// in the largest smaller size that does (the box grows with the dialog
// font's base units, in other steps than the display font). Being disabled
// it takes no focus, no typing and no mouse; its window text is always the
// reading shown, so screen readers and tests read it with WM_GETTEXT.
class ReadingDisplay {
 public:
  ReadingDisplay() = default;
  ~ReadingDisplay();
  ReadingDisplay(const ReadingDisplay&) = delete;
  ReadingDisplay& operator=(const ReadingDisplay&) = delete;

  // Takes over the drawing of edit, a child of dialog; dpi scales the font.
  void Attach(HWND dialog, HWND edit, UINT dpi);
  // After a DPI change.
  void SetDpi(UINT dpi);

  // The reading's text; its colour and note stay until ShowMark.
  void ShowReading(const std::wstring& text);
  // The digits in the judgement's colour, and the note ("above upper limit
  // 10.050", "no answer since 14:03:07") as the tooltip; none for "".
  void ShowMark(dialog::DisplayJudgement judgement, const std::wstring& note);
  dialog::DisplayJudgement judgement() const { return m_judgement; }
  bool stale() const { return m_judgement == dialog::DisplayJudgement::Stale; }
  // The publishing state line under the note in the tooltip; "" for none.
  void ShowPublishing(const std::wstring& line);
  std::wstring tooltip() const { return m_tooltip; }
  COLORREF ColourOf(dialog::DisplayJudgement judgement) const;

  // The template's font at the DPI, the edit's WM_GETFONT; and the one the
  // reading shown is drawn in, that font or a smaller one.
  HFONT font() const { return m_faces[0].font; }
  HFONT drawnFont() const { return m_face->font; }
  // The lines the reading shown is drawn in: one, but for a text no font
  // size holds on one (dialog::LineBreaks).
  std::vector<std::wstring> drawnLines() const;
  HWND tooltipWindow() const { return m_tip; }

  static constexpr COLORREF kWithinColour = Colour(dialog::kWithinColour);
  static constexpr COLORREF kOutsideColour = Colour(dialog::kOutsideColour);
  static constexpr COLORREF kStaleColour = Colour(dialog::kStaleColour);

  // Draws the display into dc: the face colour, then the text in the font
  // that holds it whole, the digits centred top to bottom.
  void Paint(HDC dc) const;

  // The dialog's mouse messages for the tooltip, whose tool is the
  // display's rectangle of the dialog (over a disabled control the mouse
  // goes to the dialog).
  void RelayMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;

 private:
  static LRESULT CALLBACK DisplayProc(HWND, UINT, WPARAM, LPARAM);
  void Detach();
  void UpdateTooltip();
  // The font size that holds m_text whole in the client area, worked out
  // again only when the text's width in the template's font or the room
  // has changed; m_face then points at it. Whether the text must be drawn
  // again whole (another size, or lines).
  bool ChooseFace();
  // Where text, replacing before, draws other characters: from the first
  // that differs to the end; all of it for a character beyond ASCII, whose
  // advance is not kept. False when the two are the same.
  bool ChangedArea(std::wstring_view before, std::wstring_view text, RECT& area) const;
  // How many characters of text fit whole in room px, by the kept
  // advances; false for a character whose advance is not kept.
  bool FitByAdvances(const std::wstring& text, int room, int& fit) const;
  // Puts up area of the display on dc, the window's, through the back
  // buffer.
  void Draw(HDC dc, const RECT& area);
  // Where the text's top stands in a client area of that height, and how
  // many of its characters show whole in that width; dc has the font.
  struct Place {
    int top = 0;
    int fit = 0;
    bool byAdvances = false;  // every character's advance is kept
  };
  Place PlaceText(HDC dc, int width, int height) const;
  // A reading's characters drawn once in one colour, each with room
  // either side, for the display to copy in place of a text output per
  // reading: under wine that renders every glyph again, several times the
  // cost of the copy. Valid for the font, colour, client height and text
  // top it was drawn with.
  struct GlyphStrip {
    COLORREF colour = 0;
    int height = 0, top = 0;
    BackBuffer buffer;
    std::array<int, 128> x{};  // a character's cell, from its pen position; -1: none
  };
  // The font at one size (its cell's height), with what drawing in it
  // needs.
  struct Metrics {
    int cellHeight = 0, ascent = 0;
    int inkHeight = 0, inkTop = 0;  // of its "0"; 0 when the glyph's outline was not to be had
  };
  struct Face {
    int cell = 0;  // px; 0: none
    HFONT font = nullptr;
    // The ASCII characters' advances, px: TextOutW places each character
    // by its advance, without kerning.
    std::array<int, 128> advances{};
    Metrics metrics;
    // One per colour shown: the text's, a judgement's, the stale grey.
    std::array<GlyphStrip, 4> strips;
  };
  // The face of that cell, made if need be in a slot other than the
  // template's and the one shown.
  Face& FaceOf(int cell);
  void Load(Face& face, int cell);
  void Unload(Face& face);
  // Text's width in px in face, by its advances, or measured by GDI.
  int TextWidth(const Face& face, const std::wstring& text) const;
  std::vector<double> Advances(const Face& face, const std::wstring& text) const;
  // The lines of a text broken over them, centred top to bottom in a
  // client area of that height, clipped.
  void DrawLines(HDC dc, const RECT& clip, int height) const;
  // The strip of that colour, drawn now if need be; null when none can be
  // made.
  const GlyphStrip* Strip(HDC dc, COLORREF colour, int height, int top);
  // Puts up the characters of text from..fit, the first at pen position x,
  // clipped to area, from strip's cells; false (nothing drawn) when one of
  // them has none.
  bool CopyGlyphs(const GlyphStrip& strip, std::size_t from, std::size_t fit, int x, const RECT& area);

  HWND m_dialog = nullptr;
  HWND m_edit = nullptr;
  WNDPROC m_editProc = nullptr;  // the edit class's own
  BackBuffer m_buffer;
  // The buffer's DC has the font and the transparent text background from
  // one paint to the next: selecting a font costs wine a lookup in its
  // font cache for every reading.
  HDC m_fontDc = nullptr;
  HFONT m_fontInDc = nullptr;
  HWND m_tip = nullptr;
  // The template's font at the DPI first, then up to two smaller ones
  // that readings needed: a reading about a width class's edge (9.999999,
  // 10.000000) changes the size at each reading, and finds both made.
  std::array<Face, 3> m_faces;
  Face* m_face = &m_faces[0];  // the text's
  int m_averageWidth = 0;      // the template font's, px at the DPI
  int m_room = 0;              // the client area's width less the margins, px
  int m_height = 0;            // the client area's, px
  // A text no size holds on one line: broken before these characters.
  bool m_wrapped = false;
  std::vector<std::size_t> m_breaks;
  // The width of the text in the template's font and the room m_face was
  // chosen for; -1 for none.
  int m_fitWidth = -1, m_fitRoom = -1;
  dialog::DisplayJudgement m_judgement = dialog::DisplayJudgement::None;
  std::wstring m_note;
  std::wstring m_publishing;
  std::wstring m_tooltip;  // the two composed
  std::wstring m_text;  // the reading shown, the window's text
};

}  // namespace movra::win32
