// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class QSocketNotifier;
class QWidget;

namespace movra::ui {

// SIGHUP (the session gone), SIGTERM (a shutdown, kill) and SIGINT (Ctrl+C
// in the terminal that started the window) close the window as its close
// box does, so that its stop sequence runs: a record ends with its last line
// whole and the port is let go. The handler only writes the signal's number
// into a socket pair; a QSocketNotifier on the GUI thread reads it and
// closes the window, and any message box above it.
//
// One at a time in a process; the handlers before it come back when it goes.
// On Windows it does nothing: the system ends a window with WM_CLOSE, which
// is the close box already.
class StopSignals final {
 public:
  explicit StopSignals(QWidget* window);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Close();

  QWidget* m_window;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace movra::ui
