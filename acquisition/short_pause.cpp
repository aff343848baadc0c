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
ShortPause::ShortPause() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
ShortPause::~ShortPause() {
  if (m_event) CloseHandle(m_event);
}
#else
ShortPause::ShortPause() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
ShortPause::~ShortPause() {
  if (m_fd >= 0) ::close(m_fd);
}
#endif

void ShortPause::Sleep(std::chrono::milliseconds d, const std::function<bool()>& done) {
  m_sleeping = true;
  if (!done()) {
#ifdef _WIN32
    if (m_event) WaitForSingleObject(m_event, static_cast<DWORD>(d.count()));
    else std::this_thread::sleep_for(d);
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
  if (m_event) SetEvent(m_event);
#else
  const std::uint64_t one = 1;
  if (m_fd >= 0) (void)::write(m_fd, &one, sizeof one);
#endif
}

}  // namespace movra
