// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace movra::cli {

// Calls onInterrupt, from a thread of its own, when the operator asks the
// program to end: Ctrl+C or SIGTERM; on Windows Ctrl+C, Ctrl+Break and the
// console window closing. Call it before any other thread starts.
void WatchInterrupts(std::function<void()> onInterrupt);

// Windows ends the process as soon as a console-close handler returns; main
// calls this once its shutdown is complete, so the handler may return.
void ShutdownComplete();

}  // namespace movra::cli
