// SPDX-License-Identifier: GPL-3.0-or-later
#include "short_pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace movra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far longer than any test waits: a pause that ends by its time has missed
// its interrupt.
constexpr auto kLong = 20s;
constexpr auto kMissed = 5s;

TEST(ShortPause, LastsItsTimeWhenNothingEndsIt) {
  ShortPause pause;
  pause.Interrupt();  // nobody sleeps yet: nothing is kept for the next pause
  const auto start = Clock::now();
  pause.Sleep(120ms, [] { return false; });
  EXPECT_GE(Clock::now() - start, 120ms);
}

TEST(ShortPause, EndsAtOnceWhenDoneAlreadyHolds) {
  ShortPause pause;
  const auto start = Clock::now();
  pause.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kLong), [] { return true; });
  EXPECT_LT(Clock::now() - start, kMissed);
}

// The stop's interrupt comes at any moment of the sleeper's way in: before
// it reads done(), between that and its wait, or during the wait. None is
// lost.
TEST(ShortPause, AnInterruptAfterDoneChangesIsNeverLost) {
  ShortPause pause;
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
      stop = true;
      pause.Interrupt();
    });
    const auto start = Clock::now();
    pause.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kLong), [&] { return stop.load(); });
    const auto took = Clock::now() - start;
    stopper.join();
    ASSERT_LT(took, kMissed) << "round " << round;
  }
}

}  // namespace
}  // namespace movra
