// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading_display_win32.h"
#include "reading_sink.h"

namespace movra::win32 {

// The main window, template 102, run modally from an in-memory template: a
// view that draws, reads its controls and hands the operator's actions on.
// It decides nothing: what a command does, what the controls hold at
// start-up and when the dialog may end are the caller's (Handlers).
class CMovraDlg {
 public:
  struct Handlers {
    // After the controls exist, before the window shows: the start-up
    // contents.
    std::function<void(CMovraDlg&)> initialised;
    // A button (BN_CLICKED) or a list's pick (CBN_SELCHANGE) by control ID.
    std::function<void(CMovraDlg&, int id, int code)> command;
    // Esc (IDCANCEL), Enter where no button has the focus (IDOK), the close
    // box and Alt+F4 (IDCANCEL). Without a handler the dialog ends at once.
    std::function<void(CMovraDlg&, int result)> closeRequested;
    // The port list's names, read at start-up and each time it drops down;
    // by default HARDWARE\DEVICEMAP\SERIALCOMM's.
    std::function<std::vector<std::string>()> listPorts;
  };

  explicit CMovraDlg(HINSTANCE instance, Handlers handlers = {});
  ~CMovraDlg();
  CMovraDlg(const CMovraDlg&) = delete;
  CMovraDlg& operator=(const CMovraDlg&) = delete;

  // Creates the window and runs it until End; the result End was given.
  INT_PTR DoModal();
  HWND hwnd() const { return m_hwnd; }
  HWND control(int id) const { return GetDlgItem(m_hwnd, id); }

  // The view's operations, on the window's thread. Texts are UTF-8.
  std::string Text(int id) const;
  void SetText(int id, std::string_view text);
  std::vector<std::string> Items(int id) const;
  // A list's items; what the list shows (typed or picked) stays.
  void SetItems(int id, const std::vector<std::string>& items);
  // The item whose text the list shows exactly (case counts), else -1: a
  // typed text that is no item is no selection.
  int SelectedPosition(int id) const;
  void Select(int id, int position);
  // Disabling the control with the focus takes the focus from every
  // control, so that no key changes a setting; enabling gives it back.
  void Enable(std::span<const int> ids, bool enabled);
  void SetWaitCursor(bool wait);
  // A modal box without caption.
  void ShowMessage(std::string_view text);
  void ShowReading(std::string_view text, const History& history);
  void ShowStale(bool stale, WallClock::time_point since);
  void End(int result);

  // Any thread: runs work on the window's thread, in the order posted.
  // False, and work is dropped, once the window has ended or before it
  // exists.
  bool Post(std::function<void()> work);

  ReadingDisplay& display() { return m_display; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnSysCommand(WPARAM command);
  void RequestClose(int result);
  void RefreshPorts();
  void RunPosted();
  UINT Dpi() const;

  HINSTANCE m_instance;
  Handlers m_handlers;
  HWND m_hwnd = nullptr;
  HICON m_hIcon = nullptr;
  ReadingDisplay m_display;
  bool m_waitCursor = false;
  HWND m_focusBeforeDisable = nullptr;

  std::mutex m_postMutex;
  std::deque<std::function<void()>> m_posted;  // under m_postMutex
  HWND m_postTarget = nullptr;                 // under m_postMutex; null while no window runs
};

// Registers what the templates need (the chart class, the common controls);
// once a process, before the first dialog.
bool RegisterWindowClasses(HINSTANCE instance);

}  // namespace movra::win32
