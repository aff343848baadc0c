// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <iterator>

#include "stop_signals.h"

namespace movra::ui {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};
struct sigaction g_previous[std::size(kSignals)];
int g_pair[2] = {-1, -1};  // the handler writes [0], the GUI thread reads [1]

// Any thread may take the signal: one write, which a full socket refuses
// without waiting (a close is on its way then anyway).
void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(g_pair[0], &number, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(QWidget* window) : m_window(window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pair) != 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(g_pair[1], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Close(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
  if (!m_notifier) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  m_notifier.reset();
  ::close(g_pair[0]);
  ::close(g_pair[1]);
  g_pair[0] = g_pair[1] = -1;
}

void StopSignals::Close() {
  unsigned char numbers[16];
  while (::read(g_pair[1], numbers, sizeof numbers) > 0) {
  }
  // The window first: its stop sequence. A message box or the About box
  // above it would keep its event loop, and the program, going.
  m_window->close();
  QApplication::closeAllWindows();
}

}  // namespace movra::ui
