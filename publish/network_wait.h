// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace movra::publish {

// What ended a wait.
struct WaitResult {
  bool readable = false;  // input, an end of stream or an error on the socket: a read says which
  bool writable = false;
  bool woken = false;     // Wake was called (the signal is taken back by the wait)
};

// The publisher's network thread sleeps here and nowhere else: on the
// broker's socket (libmosquitto's, from mosquitto_socket) and on a wake
// signal of its own that any thread may raise. One file per platform:
// POSIX poll on a pipe, Windows WSAPoll on a loopback socket pair.
class NetworkWait {
 public:
  NetworkWait() = default;
  ~NetworkWait();
  NetworkWait(const NetworkWait&) = delete;
  NetworkWait& operator=(const NetworkWait&) = delete;

  // Makes the wake signal; false with the system's words. On Windows after
  // WSAStartup (mosquitto_lib_init).
  bool Open(std::string* error);
  // Any thread: the present or the next Wait returns with woken. Raising it
  // twice before a Wait takes it back wakes once; a full signal is raised.
  void Wake();
  // socket < 0 waits for the signal alone. Errors and hang-ups on the socket
  // are reported as readable whatever was asked for. timeoutMs < 0: no limit.
  WaitResult Wait(int socket, bool forInput, bool forOutput, int timeoutMs);
  // For a socket that Wait found ready while its connection was being
  // made: 0 when it is connected, else the error the attempt ended with
  // (errno's values; Winsock's on Windows), or ENOTCONN (WSAENOTCONN) when
  // that error was taken by a write already.
  static int ConnectError(int socket);
  // Wait's timeout for a deadline, rounded up: a wait that ended just
  // before its deadline would wait again.
  static int TimeoutMs(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point deadline) {
    if (deadline <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  }

 private:
#ifdef _WIN32
  unsigned long long m_read = ~0ULL;   // SOCKET, which <winsock2.h> would bring into every includer
  unsigned long long m_write = ~0ULL;
#else
  int m_read = -1;
  int m_write = -1;
#endif
};

}  // namespace movra::publish
