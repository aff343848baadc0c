// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "find_dialog.h"
#include "find_view.h"

namespace movra::win32 {

// The find dialog, its template as a dialog owned by the main window and
// run modally over it: a view of dialog::FindDialog. It builds the
// controls, reads and sets them, and hands clicks, a row's activation
// (double click, Enter) and its closing to the logic; it decides nothing
// itself. The window exists, hidden, from the main window's start-up on,
// so that the logic may fill it before it shows.
class FindSensorWindow final : public dialog::IFindView {
 public:
  explicit FindSensorWindow(HINSTANCE instance) : m_instance(instance) {}
  ~FindSensorWindow() override;
  FindSensorWindow(const FindSensorWindow&) = delete;
  FindSensorWindow& operator=(const FindSensorWindow&) = delete;

  // The dialog's window, hidden, owned by owner; false when it could not be made.
  bool Create(HWND owner);
  // The logic the dialog reports to, once it exists; null before and after.
  void SetDialog(dialog::FindDialog* find) { m_find = find; }
  HWND hwnd() const { return m_hwnd; }
  HWND control(int id) const { return GetDlgItem(m_hwnd, id); }

  // IFindView
  void Run() override;
  void End() override;
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void SetItems(int id, std::span<const std::string> items, int selected) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  void SetProgress(int id, int permille) override;
  void AddRow(int id, std::span<const std::string> cells) override;
  void ClearRows(int id) override;
  int GetSelectedRow(int id) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnClose();

  HINSTANCE m_instance;
  dialog::FindDialog* m_find = nullptr;
  HWND m_hwnd = nullptr;
  bool m_running = false;
};

}  // namespace movra::win32
