// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cut_texts.h"
#include "dialog_view.h"
#include "find_dlg.h"
#include "publish_dlg.h"
#include "gauge_panel_dlg.h"
#include "main_dialog.h"
#include "reading_display_win32.h"
#include "settings_store_win32.h"

namespace movra::publish {
class WindowPublisher;
}

namespace movra::win32 {

// The main window, template 102, run modally from an in-memory template:
// the view of the dialog's logic (dialog/main_dialog.h). It builds the
// controls, reads and sets them, draws the display and the chart, and hands
// clicks, picks, keys and closes to the logic; it decides nothing itself.
class MovraWindow final : public dialog::IDialogView {
 public:
  struct Options {
    // The port list, asked each time the list drops down; unset: the names
    // under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
    std::function<std::vector<std::string>()> listPorts;
    EngineOptions engine;
    // The gauge panel's save dialog and question.
    GaugePanelWindow::Options gaugePanel;
    // The registry key under HKEY_CURRENT_USER that keeps the gauge's
    // tolerance between runs.
    std::wstring settingsKey = RegistrySettingsStore::kDefaultKey;
    // Once the controls hold their start-up contents, before the window
    // shows; tests run their checks from here.
    std::function<void(MovraWindow&)> initialised;
    // The kept broker password's file; empty: the user's own
    // (%LOCALAPPDATA%\Movra\broker-password, DPAPI-protected).
    std::string passwordFile;
  };

  explicit MovraWindow(HINSTANCE instance);
  MovraWindow(HINSTANCE instance, Options options);
  ~MovraWindow() override;
  MovraWindow(const MovraWindow&) = delete;
  MovraWindow& operator=(const MovraWindow&) = delete;

  // Creates the window and runs it until it ends; the result the logic
  // ended it with (1 IDOK, 2 IDCANCEL).
  INT_PTR DoModal();
  HWND hwnd() const { return m_hwnd; }
  HWND control(int id) const { return GetDlgItem(m_hwnd, id); }
  dialog::MainDialog& dialog() { return *m_dialog; }
  ReadingDisplay& display() { return m_display; }
  GaugePanelWindow& gaugePanel() { return *m_panel; }
  FindSensorWindow& findDialog() { return *m_find; }
  // Null in a window built without a publisher.
  PublishWindow* publishPanel() { return m_publishPanel.get(); }
  std::vector<std::string> Items(int id) const;

  // What the window's loop does with a message before it dispatches one:
  // F2 and F9 wherever the focus is in the window, the panel's keys and
  // its dialog keys, and the window's (Tab, Enter as IDOK, Esc as
  // IDCANCEL). True when it was handled.
  bool TranslateDialogMessage(MSG& msg);

  // The window's context menu over target, a control of dialog (this
  // window or the gauge panel) or dialog itself, at the point of a
  // WM_CONTEXTMENU; the window's item chosen runs.
  void ShowContextMenu(HWND dialog, HWND target, LPARAM at);

  // Post's queue: false, and work dropped, once the window has ended or
  // before it exists.
  bool PostWork(std::function<void()> work);

  // IDialogView
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void SetItems(int id, std::span<const std::string> items, int selected) override;
  std::vector<std::string> GetItems(int id) override { return Items(id); }
  void SetSelection(int id, int position) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  int FocusedControl() override;
  void FocusControl(int id) override;
  void SetReadOnly(std::span<const int> ids, bool readOnly) override;
  void SetWaitCursor(bool wait) override;
  void ShowMessage(std::string_view text) override;
  void ShowAbout() override;
  void ShowReading(const dialog::ShownReading& reading) override;
  void ShowMark(const dialog::DisplayMark& mark) override;
  void Beep() override;
  void Post(std::function<void()> call) override { PostWork(std::move(call)); }
  void End(int result) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id, int code);
  // The system menu's items as MenuState has them, as the menu opens.
  void UpdateSystemMenu(HMENU menu);
  void RunPosted();
  void Rewake();
  // A message box with OK over owner (this window or its panel).
  void Box(HWND owner, const std::wstring& text);
  void ShowPublishingState();
  UINT Dpi() const;

  HINSTANCE m_instance;
  Options m_options;
  HWND m_hwnd = nullptr;
  HICON m_icon = nullptr;
  ReadingDisplay m_display;
  CutTexts m_cutTexts;
  // Asked once: wine's GetDlgItem lists the dialog's children through the
  // wineserver each time, and the chart is drawn for every reading.
  HWND m_chart = nullptr;
  bool m_waitCursor = false;
  bool m_ended = false;  // End was called: the loop ends
  INT_PTR m_result = -1;
  RegistrySettingsStore m_settings;
  std::unique_ptr<GaugePanelWindow> m_panel;  // made with the window, gone after the logic
  std::unique_ptr<FindSensorWindow> m_find;         // likewise
  std::unique_ptr<PublishWindow> m_publishPanel;  // likewise; none without a publisher
  // Before the dialog, whose engine feeds it, and gone after it.
  std::unique_ptr<publish::WindowPublisher> m_publisher;
  std::unique_ptr<dialog::PublishDialog> m_publishDialog;
  std::unique_ptr<dialog::MainDialog> m_dialog;

  std::mutex m_postMutex;
  std::deque<std::function<void()>> m_posted;  // under m_postMutex
  bool m_wakePosted = false;                   // under m_postMutex: a kRunPosted is on its way
  HWND m_postTarget = nullptr;                 // under m_postMutex; null while no window runs
};

// Registers what the templates need (the chart class, the common controls);
// once a process, before the first dialog.
bool RegisterWindowClasses(HINSTANCE instance);

}  // namespace movra::win32
