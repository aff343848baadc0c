// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish_dlg.h"

#include <algorithm>
#include <vector>

#include "dialog_template_win32.h"
#include "utf8_win32.h"
#include "window_placement.h"
#include "window_text.h"

namespace movra::win32 {
// Runs a modeless dialog that is built once and then only shown and hidden, so its fields keep
// their contents between openings. Create comes first; without a window, Open, Hide and
// PreTranslate do nothing. Messages find their object through the pointer stored in the window,
// and an apply command goes on to m_publish while one is set.
PublishWindow::~PublishWindow() {
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

bool PublishWindow::Create(HWND owner) {
  const std::vector<DWORD> dialog = BuildDialogTemplate(kPublishPanelFrame, layout::PublishPanelTemplate());
  m_hwnd = CreateDialogIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), owner,
                                      DialogProc, reinterpret_cast<LPARAM>(this));
  if (!m_hwnd) return false;
  // Typed, never shown.
  SendMessageW(control(dialog::IDC_PUBLISH_PASSWORD), EM_SETPASSWORDCHAR, static_cast<WPARAM>(L'\x25CF'), 0);
  return true;
}

INT_PTR CALLBACK PublishWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<PublishWindow*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    return TRUE;
  }
  // Null for messages that arrive before WM_INITDIALOG has stored the pointer, such as WM_SETFONT.
  auto* self = reinterpret_cast<PublishWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  // Destroying the owner destroys this window too; clearing the handle here keeps the destructor
  // and later calls off a dead window.
  if (message == WM_NCDESTROY) {
    self->m_hwnd = nullptr;
    return FALSE;
  }
  return self->Handle(message, wParam, lParam);
}

INT_PTR PublishWindow::Handle(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        Hide();  // Esc
        return TRUE;
      }
      // Enter (IDOK, no button being the default) applies, as the button does.
      if ((id == IDOK || (id == dialog::IDC_PUBLISH_APPLY && HIWORD(wParam) == BN_CLICKED)) && m_publish)
        m_publish->Apply();
      return TRUE;
    }
    case WM_CLOSE:
      Hide();
      return TRUE;
    default:
      return FALSE;
  }
}

bool PublishWindow::PreTranslate(MSG& msg) {
  // Messages for other windows, or while the panel is hidden, go back to the caller's loop
  // untouched.
  if (!m_hwnd || !IsWindowVisible(m_hwnd) || (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd))) return false;
  return IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

void PublishWindow::Open() {
  if (!m_hwnd) return;
  // Placed on the first opening only, so a panel the operator has moved reopens where it was left.
  if (!m_placed) {
    // Below the main window, as long as the screen has room.
    PlaceNextToOwner(m_hwnd, NextToOwner::Below);
    m_placed = true;
  }
  ShowWindow(m_hwnd, SW_SHOW);
  SetForegroundWindow(m_hwnd);
  SetActiveWindow(m_hwnd);
  // Unlike SetFocus, this message also keeps the dialog manager's default button state right and
  // selects the edit's text.
  SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(dialog::IDC_PUBLISH_URL)), TRUE);
}

void PublishWindow::Hide() {
  if (!m_hwnd || !IsWindowVisible(m_hwnd)) return;
  // Read before hiding, since hiding an active window moves the activation elsewhere.
  const bool active = GetActiveWindow() == m_hwnd;
  ShowWindow(m_hwnd, SW_HIDE);
  // The activation back to the main window, not to another program's.
  if (active) SetActiveWindow(GetWindow(m_hwnd, GW_OWNER));
}

std::string PublishWindow::GetText(int id) { return Utf8FromWide(WindowText(control(id))); }

void PublishWindow::SetText(int id, std::string_view text) { SetWindowTextW(control(id), Wide(text).c_str()); }

bool PublishWindow::GetCheck(int id) { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }

void PublishWindow::SetCheck(int id, bool checked) { CheckDlgButton(m_hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace movra::win32
