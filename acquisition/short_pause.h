// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace movra {

// The polling worker's pause after each answered poll: a sleep that
// another thread can end early. It costs one system call and one wake-up;
// a condition variable's timed wait costs two more calls (its mutex is
// taken again, and released with a wake-up call), some 15 us a reading
// on a virtual machine, which matters at 20 readings a second.
class ShortPause {
 public:
  // How the sleeper waits on Windows: on an address where the system has
  // WaitOnAddress (Windows 8 and later, and wine), else (Windows 7) on an
  // event of its own. Event makes it wait as on Windows 7 anywhere (the
  // tests). POSIX has one way, an eventfd.
  enum class Wait { Fastest, Event };

  explicit ShortPause(Wait wait = Wait::Fastest);
  ~ShortPause();
  ShortPause(const ShortPause&) = delete;
  ShortPause& operator=(const ShortPause&) = delete;

  // Sleeps for d, unless done() holds already or Interrupt comes first.
  // done is read after the sleeper has said it sleeps, so an Interrupt
  // that follows a change of what done() reads is never missed.
  void Sleep(std::chrono::milliseconds d, const std::function<bool()>& done);
  // From any thread, after changing what done() reads.
  void Interrupt();
#ifdef _WIN32
  // It waits on an address (Windows 8 and later), not on its event.
  bool waitsOnAddress() const;
#endif

 private:
  std::atomic<bool> m_sleeping{false};
#ifdef _WIN32
  // Counts interrupts; the sleeper waits on its address. A wait on an
  // address stays in the process under wine, where an event's timed wait
  // is a round trip to the wineserver. WaitOnAddress and WakeByAddressAll
  // are looked up when the pause is made: Windows 7 has neither, and a
  // program that imported them would not start there.
  std::atomic<unsigned long> m_interrupts{0};
  using WaitOnAddressCall = int(__stdcall*)(volatile void*, void*, std::size_t, unsigned long);
  using WakeByAddressCall = void(__stdcall*)(void*);
  WaitOnAddressCall m_waitOnAddress = nullptr;
  WakeByAddressCall m_wakeByAddress = nullptr;
  void* m_event = nullptr;  // an auto-reset event where they are missing, else nullptr
#else
  int m_fd = -1;            // an eventfd
#endif
};

}  // namespace movra
