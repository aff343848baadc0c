// SPDX-License-Identifier: GPL-3.0-or-later
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "interrupts.h"

namespace movra::cli {

void WatchInterrupts(std::function<void()> onInterrupt) {
  // Blocked here, so in every thread started later, and taken by one
  // thread with sigwait: the handler may then do anything.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onInterrupt = std::move(onInterrupt)] {
    int signal = 0;
    sigwait(&set, &signal);
    onInterrupt();
  }).detach();
}

void ShutdownComplete() {}

}  // namespace movra::cli
