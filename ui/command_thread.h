// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <thread>

namespace movra::ui {

// Runs the operator's commands off the GUI thread, one at a time, so the
// window goes on painting while a command talks to the sensor (a connect
// takes about 2.1 s, a change command 2-3 s). A command never waits for the
// GUI thread: it posts what is to be shown and ends.
class CommandThread {
 public:
  // What the GUI thread does once the command is over.
  using Finish = std::function<void()>;
  using Work = std::function<Finish()>;

  explicit CommandThread(QObject* guiContext) : m_context(guiContext) {}
  ~CommandThread() { Wait(); }
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Runs work on a new thread and then its Finish on the GUI thread; false,
  // and nothing run, while a command is under way.
  bool Start(Work work);
  // True from Start until the command's Finish has run.
  bool running() const { return m_running; }
  // Joins the thread of a command still under way (its Finish then never
  // runs when the context goes first).
  void Wait();

 private:
  QPointer<QObject> m_context;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
};

}  // namespace movra::ui
