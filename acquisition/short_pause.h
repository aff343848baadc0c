// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace movra {

// The polling worker's pause after each answered poll: a sleep that
// another thread can end early. It costs one system call and one wake-up;
// a condition variable's timed wait costs two more calls (its mutex is
// taken again, and released with a wake-up call), some 15 us a reading
// on a virtual machine, which matters at 20 readings a second.
class ShortPause {
 public:
  ShortPause();
  ~ShortPause();
  ShortPause(const ShortPause&) = delete;
  ShortPause& operator=(const ShortPause&) = delete;

  // Sleeps for d, unless done() holds already or Interrupt comes first.
  // done is read after the sleeper has said it sleeps, so an Interrupt
  // that follows a change of what done() reads is never missed.
  void Sleep(std::chrono::milliseconds d, const std::function<bool()>& done);
  // From any thread, after changing what done() reads.
  void Interrupt();

 private:
  std::atomic<bool> m_sleeping{false};
#ifdef _WIN32
  // Counts interrupts; the sleeper waits on its address. A wait on an
  // address stays in the process under wine, where an event's timed wait
  // is a round trip to the wineserver.
  std::atomic<unsigned long> m_interrupts{0};
#else
  int m_fd = -1;            // an eventfd
#endif
};

}  // namespace movra
