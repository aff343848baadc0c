// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "dialog_template_win32.h"
#include "utf8_win32.h"
#include "list_view.h"
#include "window_placement.h"
#include "window_text.h"

namespace movra::win32 {
FindSensorWindow::~FindSensorWindow() {
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

bool FindSensorWindow::Create(HWND owner) {
  const std::vector<DWORD> dialog = BuildDialogTemplate(kFindFrame, layout::FindDialogTemplate());
  m_hwnd = CreateDialogIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), owner,
                                      DialogProc, reinterpret_cast<LPARAM>(this));
  return m_hwnd != nullptr;
}

INT_PTR CALLBACK FindSensorWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<FindSensorWindow*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<FindSensorWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    self->m_hwnd = nullptr;
    return FALSE;
  }
  return self->Handle(message, wParam, lParam);
}

void FindSensorWindow::OnInitDialog() {
  SendMessageW(control(layout::IDC_FIND_PROGRESS), PBM_SETRANGE32, 0, 1000);
  const HWND list = control(layout::IDC_FIND_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  int index = 0;
  for (const layout::ListColumn& c : layout::kFoundColumns) {
    RECT units{0, 0, c.width, 0};
    MapDialogRect(m_hwnd, &units);
    std::wstring text = Wide(c.text);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = units.right;
    column.pszText = text.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    ++index;
  }
}

INT_PTR FindSensorWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        OnClose();  // Esc, and 关闭 (IDCANCEL)
        return TRUE;
      }
      if (id == IDOK) {
        // Enter: on the list it picks the selected row; elsewhere nothing
        // (no button of the dialog is a default one).
        if (m_find && GetFocus() == control(layout::IDC_FIND_LIST))
          m_find->OnRowActivated(GetSelectedRow(layout::IDC_FIND_LIST));
        return TRUE;
      }
      if (HIWORD(wParam) == BN_CLICKED && m_find) m_find->OnButton(id);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const NMHDR*>(lParam);
      if (note->idFrom == static_cast<UINT_PTR>(layout::IDC_FIND_LIST) && note->code == LVN_ITEMACTIVATE && m_find)
        m_find->OnRowActivated(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
      return TRUE;
    }
    case WM_CLOSE:
      OnClose();
      return TRUE;
    default:
      return FALSE;
  }
}

void FindSensorWindow::OnClose() {
  if (m_find) m_find->OnClose();
  else End();
}

void FindSensorWindow::Run() {
  if (!m_hwnd || m_running) return;
  const HWND owner = GetWindow(m_hwnd, GW_OWNER);
  // The dialog manager's modal loop written out: the window exists already.
  m_running = true;
  if (owner) {
    // Over the middle of the main window where it is now (it was made at
    // start-up, over the window's first place).
    PlaceNextToOwner(m_hwnd, NextToOwner::Over);
    EnableWindow(owner, FALSE);
  }
  ShowWindow(m_hwnd, SW_SHOW);
  SetActiveWindow(m_hwnd);
  SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(layout::IDC_FIND_START)), TRUE);
  MSG msg{};
  while (m_running) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT: for the loop around this one, once the dialog has closed.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      OnClose();
      break;
    }
    if (m_hwnd && IsDialogMessageW(m_hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) EnableWindow(owner, TRUE);
  if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
  if (owner) SetActiveWindow(owner);
}

void FindSensorWindow::End() {
  m_running = false;
  if (m_hwnd) PostMessageW(m_hwnd, WM_NULL, 0, 0);  // the loop sees the end now
}

std::string FindSensorWindow::GetText(int id) { return Utf8FromWide(WindowText(control(id))); }

void FindSensorWindow::SetText(int id, std::string_view text) { SetWindowTextW(control(id), Wide(text).c_str()); }

void FindSensorWindow::SetItems(int id, std::span<const std::string> items, int selected) {
  const HWND combo = control(id);
  const std::wstring shown = WindowText(combo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    const std::wstring text = Wide(item);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetWindowTextW(combo, shown.c_str());
}

void FindSensorWindow::EnableControls(std::span<const int> ids, bool enabled) {
  const HWND focus = GetFocus();
  bool focusGoes = false;
  for (int id : ids) {
    const HWND c = control(id);
    if (!enabled && focus && (focus == c || IsChild(c, focus))) focusGoes = true;
    EnableWindow(c, enabled ? TRUE : FALSE);
  }
  // A disabled control keeps no focus: the next one takes it.
  if (focusGoes) SendMessageW(m_hwnd, WM_NEXTDLGCTL, 0, FALSE);
}

void FindSensorWindow::SetProgress(int id, int permille) {
  SendMessageW(control(id), PBM_SETPOS, static_cast<WPARAM>(permille), 0);
}

void FindSensorWindow::AddRow(int id, std::span<const std::string> cells) {
  AppendListRow(control(id), cells);
}

void FindSensorWindow::ClearRows(int id) { SendMessageW(control(id), LVM_DELETEALLITEMS, 0, 0); }

int FindSensorWindow::GetSelectedRow(int id) {
  return static_cast<int>(SendMessageW(control(id), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace movra::win32
