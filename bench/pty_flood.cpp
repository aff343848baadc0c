// SPDX-License-Identifier: GPL-3.0-or-later
// A line full of noise: opens a pseudo-terminal, prints the port to open and
// writes random bytes into it (a valid answer among them is a 1 in 2^40
// chance). --rate gives bytes per second (3490 is 38400 baud at 11 bits a
// character); 0, as fast as the reader takes them. Says on exit how many
// bytes went.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  long rate = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::atol(argv[i + 1]);
  int master = -1, slave = -1;
  char name[128] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);
  std::printf("%s\n", name);
  std::fflush(stdout);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  std::mt19937 random(7);
  unsigned char chunk[4096];
  const auto start = std::chrono::steady_clock::now();
  long long sent = 0;
  while (!g_stop) {
    for (unsigned char& b : chunk) b = static_cast<unsigned char>(random());
    std::size_t size = sizeof chunk;
    if (rate > 0) {
      // Every millisecond what the line carries in one.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const long long due = static_cast<long long>(elapsed * static_cast<double>(rate)) - sent;
      if (due <= 0) continue;
      size = std::min<std::size_t>(size, static_cast<std::size_t>(due));
    } else {
      pollfd pfd{master, POLLOUT, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
    }
    const ssize_t n = ::write(master, chunk, size);
    if (n > 0) sent += n;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%lld bytes in %.1f s: %.0f B/s\n", sent, elapsed, static_cast<double>(sent) / elapsed);
  return 0;
}
