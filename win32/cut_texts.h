// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>
#include <string>

namespace movra::win32 {

// Where the template's widths cut a text ("None,2停止位" in a parity list,
// a long port path in the port field): the whole text in a tooltip while
// the mouse rests on the field and the text does not fit it, and a list
// that drops as wide as its widest item. The widths stay the template's.
class CutTexts {
 public:
  CutTexts() = default;
  ~CutTexts();
  CutTexts(const CutTexts&) = delete;
  CutTexts& operator=(const CutTexts&) = delete;

  // A tooltip over each of the dialog's controls ids (a list's field and
  // its button both), owned by the dialog, which passes its WM_NOTIFY on.
  void Attach(HWND dialog, std::span<const int> ids);
  // The tooltip's question for its text (TTN_GETDISPINFOW); true when it
  // was the tooltip's.
  bool OnNotify(NMHDR& header);
  // The dropped list as wide as the widest item in the list's font, and no
  // narrower than the field.
  static void FitDroppedWidth(HWND combo);

 private:
  HWND m_dialog = nullptr;
  HWND m_tip = nullptr;
  std::wstring m_text;  // the text the tooltip shows, kept while it shows
};

}  // namespace movra::win32
