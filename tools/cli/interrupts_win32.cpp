// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include "interrupts.h"

namespace movra::cli {
namespace {

// Windows ends the process when the handler of a close, log-off or
// shut-down event returns, and at the latest after 5 s (the close
// event's default limit); the handler waits for main's shutdown no longer.
constexpr DWORD kShutdownWaitMs = 5000;

// Both live until the process ends, never destroyed: the system may call
// the handler while main's static objects are being destroyed.
std::function<void()>* g_onInterrupt = nullptr;
HANDLE g_shutdownComplete = nullptr;  // manual-reset event

// Runs on a thread the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      (*g_onInterrupt)();
      return TRUE;  // handled: main ends the run and the process by itself
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      (*g_onInterrupt)();
      WaitForSingleObject(g_shutdownComplete, kShutdownWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void WatchInterrupts(std::function<void()> onInterrupt) {
  g_onInterrupt = new std::function<void()>(std::move(onInterrupt));
  g_shutdownComplete = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A program started in a new process group has Ctrl+C turned off; the
  // operator's Ctrl+C must reach it all the same.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ShutdownComplete() {
  if (g_shutdownComplete) SetEvent(g_shutdownComplete);
}

}  // namespace movra::cli
