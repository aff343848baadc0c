// SPDX-License-Identifier: GPL-3.0-or-later
#include "cut_texts.h"

#include <commctrl.h>

#include <algorithm>

#include "window_text.h"

namespace movra::win32 {
namespace {

// The width of text in the window's font, px.
int TextWidth(HWND hwnd, const std::wstring& text) {
  const HDC dc = GetDC(hwnd);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

// A list's edit field, or the control itself when it is an edit.
HWND FieldOf(HWND control) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(control, &info) && info.hwndItem ? info.hwndItem : control;
}

// Whether the field shows less than its whole text: wider than the room
// between its margins.
bool Cut(HWND field, const std::wstring& text) {
  RECT client{};
  GetClientRect(field, &client);
  const LRESULT margins = SendMessageW(field, EM_GETMARGINS, 0, 0);
  const int room = client.right - LOWORD(margins) - HIWORD(margins);
  return !text.empty() && TextWidth(field, text) > room;
}

}  // namespace

CutTexts::~CutTexts() {
  if (m_tip && IsWindow(m_tip)) DestroyWindow(m_tip);
}

void CutTexts::Attach(HWND dialog, std::span<const int> ids) {
  m_dialog = dialog;
  m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  if (!m_tip) return;
  for (int id : ids) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) continue;
    // The mouse over a list's field goes to the field, over its button to
    // the list itself.
    for (HWND tool : {control, FieldOf(control)}) {
      TOOLINFOW info{};
      info.cbSize = sizeof info;
      info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      info.hwnd = dialog;
      info.uId = reinterpret_cast<UINT_PTR>(tool);
      info.lpszText = LPSTR_TEXTCALLBACKW;
      SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
      if (tool == FieldOf(control)) break;  // an edit is its own field
    }
  }
}

bool CutTexts::OnNotify(NMHDR& header) {
  if (!m_tip || header.hwndFrom != m_tip || header.code != TTN_GETDISPINFOW) return false;
  auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
  const HWND tool = reinterpret_cast<HWND>(header.idFrom);
  const HWND parent = GetParent(tool);
  const HWND control = parent != m_dialog ? parent : tool;
  const HWND field = FieldOf(control);
  const std::wstring text = WindowText(control);
  // No text, no tooltip: it shows only what the field cuts.
  m_text = Cut(field, text) ? text : std::wstring();
  info.lpszText = m_text.data();
  info.hinst = nullptr;
  return true;
}

void CutTexts::FitDroppedWidth(HWND combo) {
  int widest = 0;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == CB_ERR) continue;
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    widest = std::max(widest, TextWidth(combo, item));
  }
  // The list's item margins (2 px each side), its border, and a scroll bar
  // once the list holds more than it drops (30 items).
  int width = widest + 4 + 2 * GetSystemMetrics(SM_CXEDGE);
  if (count > 30) width += GetSystemMetrics(SM_CXVSCROLL);
  RECT field{};
  GetWindowRect(combo, &field);
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max<LONG>(width, field.right - field.left)), 0);
}

}  // namespace movra::win32
