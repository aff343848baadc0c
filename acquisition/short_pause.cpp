// SPDX-License-Identifier: GPL-3.0-or-later
#include "short_pause.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace movra {

#ifdef _WIN32
static_assert(sizeof(std::atomic<unsigned long>) == sizeof(unsigned long) &&
              std::atomic<unsigned long>::is_always_lock_free);  // waited on as a plain value

namespace {

// A function of KernelBase.dll, which every process has loaded from
// Windows 7 on; nullptr where it has no such function.
template <typename Call>
Call KernelBaseFunction(const char* name) {
  const HMODULE kernelBase = ::GetModuleHandleW(L"kernelbase.dll");
  if (!kernelBase) return nullptr;
  return reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(kernelBase, name)));
}

}  // namespace

ShortPause::ShortPause(Wait wait) {
  if (wait == Wait::Fastest) {
    m_waitOnAddress = KernelBaseFunction<WaitOnAddressCall>("WaitOnAddress");
    m_wakeByAddress = KernelBaseFunction<WakeByAddressCall>("WakeByAddressAll");
  }
  if (!m_waitOnAddress || !m_wakeByAddress) {
    m_waitOnAddress = nullptr;
    m_wakeByAddress = nullptr;
    m_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
}
ShortPause::~ShortPause() {
  if (m_event) ::CloseHandle(m_event);
}
bool ShortPause::waitsOnAddress() const { return m_waitOnAddress != nullptr; }
#else
ShortPause::ShortPause(Wait) : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
ShortPause::~ShortPause() {
  if (m_fd >= 0) ::close(m_fd);
}
#endif

void ShortPause::Sleep(std::chrono::milliseconds d, const std::function<bool()>& done) {
  m_sleeping = true;
#ifdef _WIN32
  // Read before done(): an Interrupt after it changes the count, and the
  // wait below returns at once.
  const unsigned long seen = m_interrupts.load();
#endif
  if (!done()) {
#ifdef _WIN32
    // A wait on an address may end early without a change, and the event
    // may hold an interrupt that a sleep before this one did not wait for:
    // the rest of d is slept again.
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      unsigned long expected = seen;
      if (m_waitOnAddress) {
        m_waitOnAddress(&m_interrupts, &expected, sizeof expected, static_cast<DWORD>(left.count()));
      } else if (m_event) {
        ::WaitForSingleObject(m_event, static_cast<DWORD>(left.count()));
      } else {
        // No early end is lost without the event; only its pause is longer.
        std::this_thread::sleep_for(left);
      }
      if (m_interrupts.load() != seen) break;
    }
#else
    pollfd pfd{m_fd, POLLIN, 0};
    // No early end is lost without the eventfd; only its pause is longer.
    if (m_fd < 0) std::this_thread::sleep_for(d);
    else if (::poll(&pfd, 1, static_cast<int>(d.count())) > 0) {
      std::uint64_t count = 0;
      (void)::read(m_fd, &count, sizeof count);
    }
#endif
  }
  m_sleeping = false;
}

void ShortPause::Interrupt() {
  if (!m_sleeping) return;  // the sleeper reads done() before it sleeps
#ifdef _WIN32
  ++m_interrupts;
  if (m_wakeByAddress) m_wakeByAddress(&m_interrupts);
  else if (m_event) ::SetEvent(m_event);
#else
  const std::uint64_t one = 1;
  if (m_fd >= 0) (void)::write(m_fd, &one, sizeof one);
#endif
}

}  // namespace movra
