// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>

#include "reading_sink.h"

namespace movra::win32 {

// The large reading: the template's disabled edit, drawn by us in the
// normal text colour (a disabled edit draws grey), in the display font
// (Arial, a 60 px cell, 20 px average width, weight 1000, at 96 DPI), its
// digits whole inside the box. Being disabled it takes no focus, no typing
// and no mouse; its window text is always the reading shown, so screen
// readers and tests read it with WM_GETTEXT.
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

  // A reading ends the stale mark.
  void ShowReading(const std::wstring& text);
  // The mark of a reading no longer current: the digits in the warning
  // colour and the tooltip "no answer since 14:03:07" (since: the last
  // reading's local time).
  void ShowStale(bool stale, WallClock::time_point since);
  bool stale() const { return m_stale; }
  std::wstring tooltip() const { return m_tooltip; }

  HFONT font() const { return m_font; }
  HWND tooltipWindow() const { return m_tip; }

  // Dark red, 5.7 to 1 on the button face; the Qt window's warning colour.
  static constexpr COLORREF kWarningColour = RGB(0xB3, 0x26, 0x1E);

  // Draws the display into dc: the face colour, then as many characters
  // of text as fit whole, the digits centred top to bottom.
  void Paint(HDC dc) const;

 private:
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void UpdateTooltip();

  HWND m_dialog = nullptr;
  HWND m_edit = nullptr;
  HWND m_tip = nullptr;
  HFONT m_font = nullptr;
  bool m_stale = false;
  std::wstring m_tooltip;
};

// "no answer since HH:mm:ss", in local time.
std::wstring NoAnswerSince(WallClock::time_point since);

}  // namespace movra::win32
