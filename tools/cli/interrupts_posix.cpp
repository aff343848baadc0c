// SPDX-License-Identifier: GPL-3.0-or-later
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <thread>

#include "interrupts.h"

namespace movra::cli {
namespace {

// Every signal that would end the process and that may be caught, but for
// those that tell of a fault in the program itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): after those nothing can be
// trusted to stop cleanly. SIGXFSZ is ignored (a write then fails, which
// ends a record cleanly); SIGPIPE is ignored (a write to a closed pipe
// fails with EPIPE, which ends read).
void AddStopSignals(sigset_t* set) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGIO, SIGPWR,
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
                          })
    sigaddset(set, signal);
  // The real-time signals the C library leaves to programs.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(set, signal);
}

}  // namespace

void WatchInterrupts(std::function<void()> onInterrupt) {
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked here, so in every thread started later, and taken by one
  // thread with sigwait: the handler may then do anything.
  sigset_t set;
  sigemptyset(&set);
  AddStopSignals(&set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onInterrupt = std::move(onInterrupt)] {
    int signal = 0;
    sigwait(&set, &signal);
    onInterrupt();
  }).detach();
}

void ShutdownComplete() {}

}  // namespace movra::cli
