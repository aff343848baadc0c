// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <thread>

namespace movra::test {

// True once pred holds, checked every 5 ms for up to within (steady clock).
// For what another thread does in its own time: a simulated sensor takes a
// new address or rate only after it has answered the write.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds within = std::chrono::milliseconds(1000)) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace movra::test
