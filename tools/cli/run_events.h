// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace movra::cli {

class StandardStream;

// Everything a run's main thread waits for, and what the workers, the
// output's writer and a stop signal tell it. The workers wake it only when
// what it waits for has happened, not for every reading.
class RunEvents {
 public:
  using Clock = std::chrono::steady_clock;

  // What the main thread looks at, under the events' lock.
  struct State {
    bool interrupted = false;
    bool outputClosed = false;  // whoever read standard output has gone
    bool failed = false;        // a worker ended on an exception
    std::string failure;
    bool recordFailed = false;
    std::string recordReason;
    std::uint64_t readings = 0;    // shown readings
    std::string lastText;          // the newest of them
    std::uint64_t wakeAt = 1;      // the reading count main waits for
    std::uint64_t printLimit = 0;  // read prints this many readings
  };

  // After a stop signal standard output and error get this long to take
  // what they hold: the stop sequence takes 300 ms and a transaction
  // (200 ms) at most, and the whole end stays within 1 s of the signal.
  static constexpr std::chrono::milliseconds kStopGrace{500};

  // Any thread. A stop signal; a worker that ended on an exception (the
  // first one's words are kept): the run ends now, as on Ctrl+C.
  void Interrupt();
  void WorkerFailed(const std::string& what);
  void OutputClosed();
  void RecordFailed(const std::string& reason);
  // Polling thread: a reading is shown; true when read is to print it.
  bool Reading(const std::string& text);

  // Standard output and error while the workers run: a stop signal cuts
  // their waiting for the reader short. nullptr, nullptr when they go.
  void AttachStreams(StandardStream* out, StandardStream* err);

  // f(State&) under the lock.
  template <class F>
  auto With(F f) {
    std::lock_guard lock(m_mutex);
    return f(m_state);
  }

  // Waits until pred(state) holds, the run must end (a stop signal, a
  // worker that failed, standard output gone), or the deadline passed;
  // true if pred holds.
  template <class Pred>
  bool WaitFor(Clock::time_point deadline, Pred pred) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] {
      return m_state.interrupted || m_state.failed || m_state.outputClosed || pred(m_state);
    });
    return pred(m_state);
  }

 private:
  void EndSoon();  // m_mutex held

  std::mutex m_mutex;
  std::condition_variable m_changed;
  State m_state;
  StandardStream* m_out = nullptr;
  StandardStream* m_err = nullptr;
  Clock::time_point m_giveUpAt = Clock::time_point::max();
};

}  // namespace movra::cli
