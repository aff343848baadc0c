// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace movra::test {

// A bare pseudo-terminal: the link under test opens path; the test plays
// the far end on master. The fixture keeps a slave descriptor of its own so
// the line does not hang up between two links.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;

  Pty() {
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      path = name;
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
      termios tio{};
      ::tcgetattr(slave, &tio);
      ::cfmakeraw(&tio);
      ::tcsetattr(slave, TCSANOW, &tio);
    }
  }
  ~Pty() { HangUp(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void HangUp() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
  }

  void Send(const std::vector<std::uint8_t>& bytes) const {
    (void)::write(master, bytes.data(), bytes.size());
  }

  // Everything the link wrote within the given time.
  std::vector<std::uint8_t> Receive(std::chrono::milliseconds within = std::chrono::milliseconds(200)) const {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd pfd{master, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return got;
      std::uint8_t buf[64];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
  }

  // Bytes waiting to be read on the slave side, whoever reads them.
  int queued() const {
    int n = -1;
    ::ioctl(slave, FIONREAD, &n);
    return n;
  }

  termios settings() const {
    termios tio{};
    ::tcgetattr(master, &tio);
    return tio;
  }
};

}  // namespace movra::test
