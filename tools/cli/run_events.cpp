// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_events.h"

#include <algorithm>

#include "standard_stream.h"

namespace movra::cli {

void RunEvents::EndSoon() {
  m_giveUpAt = std::min(m_giveUpAt, Clock::now() + kStopGrace);
  for (StandardStream* stream : {m_out, m_err})
    if (stream) stream->GiveUpAt(m_giveUpAt);
}

void RunEvents::Interrupt() {
  std::lock_guard lock(m_mutex);
  m_state.interrupted = true;
  EndSoon();
  // Under the lock: the signal's thread is never joined, and main may be on
  // its way out of the program as soon as it can take the lock.
  m_changed.notify_all();
}

void RunEvents::WorkerFailed(const std::string& what) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_state.failed) m_state.failure = what;
    m_state.failed = true;
    EndSoon();
  }
  m_changed.notify_all();
}

void RunEvents::OutputClosed() {
  {
    std::lock_guard lock(m_mutex);
    m_state.outputClosed = true;
  }
  m_changed.notify_all();
}

void RunEvents::RecordFailed(const std::string& reason) {
  {
    std::lock_guard lock(m_mutex);
    m_state.recordFailed = true;
    m_state.recordReason = reason;
  }
  m_changed.notify_all();
}

bool RunEvents::Reading(const std::string& text) {
  bool print = false, wake = false;
  {
    std::lock_guard lock(m_mutex);
    print = m_state.readings < m_state.printLimit;
    m_state.lastText = text;
    wake = ++m_state.readings == m_state.wakeAt;
  }
  if (wake) m_changed.notify_all();
  return print;
}

void RunEvents::AttachStreams(StandardStream* out, StandardStream* err) {
  std::lock_guard lock(m_mutex);
  m_out = out;
  m_err = err;
  // A stop signal or a failure that came while they were made.
  if (m_giveUpAt != Clock::time_point::max())
    for (StandardStream* stream : {m_out, m_err})
      if (stream) stream->GiveUpAt(m_giveUpAt);
}

}  // namespace movra::cli
