// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_runner.h"

namespace movra::dialog {

bool CommandRunner::Start(Work work) {
  if (m_running) return false;
  if (m_thread.joinable()) m_thread.join();  // the last command's, which has ended
  const std::uint64_t generation = ++m_generation;
  m_running = true;
  m_thread = std::thread([this, generation, work = std::move(work)] {
    Finish finish = work();
    m_view.Post([this, generation, finish = std::move(finish)] {
      if (generation != m_generation) return;  // abandoned by Wait
      if (m_thread.joinable()) m_thread.join();
      // Cleared before finish runs, so that a Finish may itself Start the next command.
      m_running = false;
      if (finish) finish();
    });
  });
  return true;
}

void CommandRunner::Wait() {
  if (m_thread.joinable()) m_thread.join();
  // After the join the Finish has already been posted. Raising the generation, say from 3 to 4,
  // makes that queued call return at its first comparison.
  if (m_running) ++m_generation;
  m_running = false;
}

}  // namespace movra::dialog
