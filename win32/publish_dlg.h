// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "publish_dialog.h"

namespace movra::win32 {

// The publishing panel, its template as a modeless dialog owned by the main
// window: a view of dialog::PublishDialog. It builds the controls, reads
// and sets them, and hands Apply (its button, or Enter) to the logic; it
// decides nothing itself. Esc and the close box hide it; publishing goes on.
class PublishWindow final : public dialog::IPublishPanelView {
 public:
  explicit PublishWindow(HINSTANCE instance) : m_instance(instance) {}
  ~PublishWindow() override;
  PublishWindow(const PublishWindow&) = delete;
  PublishWindow& operator=(const PublishWindow&) = delete;

  // The panel's window, hidden, owned by owner; false when it could not be made.
  bool Create(HWND owner);
  void SetDialog(dialog::PublishDialog* publish) { m_publish = publish; }
  HWND hwnd() const { return m_hwnd; }
  HWND control(int id) const { return GetDlgItem(m_hwnd, id); }
  // Shown beside the main window the first time, and active.
  void Open();
  // The dialog manager's keys (Tab, Enter, Esc) for a window of the panel,
  // which the main window's loop does not give a modeless dialog.
  bool PreTranslate(MSG& msg);

  // IPublishPanelView
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  bool GetCheck(int id) override;
  void SetCheck(int id, bool checked) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Hide();

  HINSTANCE m_instance;
  dialog::PublishDialog* m_publish = nullptr;
  HWND m_hwnd = nullptr;
  bool m_placed = false;
};

}  // namespace movra::win32
