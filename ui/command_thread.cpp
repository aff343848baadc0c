// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_thread.h"

#include <QMetaObject>

namespace movra::ui {

bool CommandThread::Start(Work work) {
  if (m_running) return false;
  Wait();  // the last command's thread, which has posted its Finish and ended
  m_running = true;
  m_thread = std::thread([this, work = std::move(work)] {
    Finish finish = work();
    QMetaObject::invokeMethod(
        m_context,
        [this, finish = std::move(finish)] {
          Wait();
          m_running = false;
          if (finish) finish();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CommandThread::Wait() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace movra::ui
