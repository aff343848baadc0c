// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace movra::cli {

// Calls onInterrupt, once, from a thread of its own, when the program is
// asked to end: on POSIX Ctrl+C, SIGTERM, SIGHUP (the terminal or the ssh
// session gone) and every other catchable signal whose default is to end
// the process, but for those of a fault in the program (interrupts_posix.cpp
// lists them); SIGPIPE is ignored, so a closed output fails its write. On
// Windows Ctrl+C, Ctrl+Break and the console window closing. Call it before
// any other thread starts.
void WatchInterrupts(std::function<void()> onInterrupt);

// Windows ends the process as soon as a console-close handler returns; main
// calls this once its shutdown is complete, so the handler may return.
void ShutdownComplete();

}  // namespace movra::cli
