// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "gauge_dialog.h"
#include "gauge_panel_view.h"

namespace movra::win32 {

// The gauge panel, its template as a modeless dialog owned by the main
// window: a view of dialog::GaugeDialog. It builds the controls, reads and
// sets them, and hands clicks, its keys and its closing to the logic; it
// decides nothing itself.
class GaugePanelWindow final : public dialog::IGaugePanelView {
 public:
  struct Options {
    // The save dialog (a path, or nullopt for a cancel) and the question;
    // unset: GetSaveFileNameW and a MessageBoxW with Yes and No.
    std::function<std::optional<std::wstring>(HWND owner, const std::wstring& suggested)> askSaveFileName;
    std::function<bool(HWND owner, const std::wstring& text)> confirm;
    // The report's save dialog, as askSaveFileName (an HTML file).
    std::function<std::optional<std::wstring>(HWND owner, const std::wstring& suggested)> askSaveReportName;
    // A box with OK owned by the panel; unset: a MessageBoxW. The main
    // window gives its own, which keeps its focus and its queue awake.
    std::function<void(HWND owner, const std::wstring& text)> showMessage;
  };

  explicit GaugePanelWindow(HINSTANCE instance, Options options = {});
  ~GaugePanelWindow() override;
  GaugePanelWindow(const GaugePanelWindow&) = delete;
  GaugePanelWindow& operator=(const GaugePanelWindow&) = delete;

  // The panel's window, hidden, owned by owner; false when it could not be
  // made. It goes with its owner.
  bool Create(HWND owner);
  // The logic the panel reports to, once it exists; null before and after.
  void SetDialog(dialog::GaugeDialog* gauge) { m_gauge = gauge; }
  // The window's context menu (MovraWindow::ShowContextMenu), shown over the
  // panel and its controls: dialog is the panel, target the control.
  void SetContextMenu(std::function<void(HWND dialog, HWND target, LPARAM at)> show) {
    m_contextMenu = std::move(show);
  }
  HWND hwnd() const { return m_hwnd; }
  HWND control(int id) const { return GetDlgItem(m_hwnd, id); }

  // A message of the thread's loop for a window of the panel: its keys
  // (GaugeDialog::PanelKeys wherever the focus is) and the dialog manager's
  // (Tab, Enter, Esc), which the main window's modal loop does not give a
  // modeless dialog. True when it was handled here.
  bool PreTranslate(MSG& msg);

  // IGaugePanelView
  void Show() override;
  void Hide() override;
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  void AddRow(int id, std::span<const std::string> cells) override;
  void ClearRows(int id) override;
  std::optional<std::string> AskSaveFileName(std::string_view suggested) override;
  bool CopyText(std::string_view text) override;
  bool Confirm(std::string_view text) override;
  void ShowHistogram(const gauge::HistogramPicture& picture) override;
  void ShowRunChart(const gauge::RunChartPicture& chart) override;
  std::optional<std::string> AskSaveReportName(std::string_view suggested) override;
  void ShowMessage(std::string_view text) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnClose();

  HINSTANCE m_instance;
  Options m_options;
  dialog::GaugeDialog* m_gauge = nullptr;
  std::function<void(HWND, HWND, LPARAM)> m_contextMenu;
  HWND m_hwnd = nullptr;
  bool m_placed = false;
};

}  // namespace movra::win32
