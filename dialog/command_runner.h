// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "dialog_view.h"

namespace movra::dialog {

// Runs the operator's commands off the window's thread, one at a time, so
// the window goes on painting while a command talks to the sensor (a
// connect takes about 2.1 s, a change command 2-3 s). A command never waits
// for the window's thread: it posts what is to be shown and ends.
class CommandRunner {
 public:
  // What the window's thread does once the command is over.
  using Finish = std::function<void()>;
  using Work = std::function<Finish()>;

  explicit CommandRunner(IDialogView& view) : m_view(view) {}
  ~CommandRunner() { Wait(); }
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Window's thread: runs work on a new thread and then its Finish on the
  // window's thread; false, and nothing run, while a command is under way.
  bool Start(Work work);
  // True from Start until the command's Finish has run.
  bool running() const { return m_running; }
  // Joins the thread of a command still under way. Its Finish, posted or
  // not, no longer runs.
  void Wait();

 private:
  IDialogView& m_view;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  // Window's thread only: which command's Finish may still run (Wait
  // abandons the one under way).
  std::uint64_t m_generation = 0;
};

}  // namespace movra::dialog
