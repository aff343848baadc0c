// SPDX-License-Identifier: GPL-3.0-or-later
#include "short_pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace movra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far longer than any test waits: a pause that ends by its time has missed
// its interrupt.
constexpr auto kLong = 20s;
constexpr auto kMissed = 5s;

// Each test for each way of waiting: on Windows the address (Windows 8 and
// later, wine) and the event (Windows 7); POSIX has one.
class ShortPauseTest : public testing::TestWithParam<ShortPause::Wait> {};

TEST_P(ShortPauseTest, LastsItsTimeWhenNothingEndsIt) {
  ShortPause pause(GetParam());
  pause.Interrupt();  // nobody sleeps yet: nothing is kept for the next pause
  const auto start = Clock::now();
  pause.Sleep(120ms, [] { return false; });
  EXPECT_GE(Clock::now() - start, 120ms);
}

TEST_P(ShortPauseTest, EndsAtOnceWhenDoneAlreadyHolds) {
  ShortPause pause(GetParam());
  const auto start = Clock::now();
  pause.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kLong), [] { return true; });
  EXPECT_LT(Clock::now() - start, kMissed);
}

// The stop's interrupt comes at any moment of the sleeper's way in: before
// it reads done(), between that and its wait, or during the wait. None is
// lost.
TEST_P(ShortPauseTest, AnInterruptAfterDoneChangesIsNeverLost) {
  ShortPause pause(GetParam());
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

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, ShortPauseTest, testing::Values(ShortPause::Wait::Fastest, ShortPause::Wait::Event),
                         [](const auto& info) {
                           return std::string(info.param == ShortPause::Wait::Event ? "Event" : "Address");
                         });

// Where the tests run (wine, Windows 8 and later) the pause waits on its
// address, which wine keeps in the process; Event is Windows 7's way.
TEST(ShortPause, WaitsOnItsAddressWhereTheSystemHasIt) {
  EXPECT_TRUE(ShortPause().waitsOnAddress());
  EXPECT_FALSE(ShortPause(ShortPause::Wait::Event).waitsOnAddress());
}
#else
INSTANTIATE_TEST_SUITE_P(Posix, ShortPauseTest, testing::Values(ShortPause::Wait::Fastest));
#endif

}  // namespace
}  // namespace movra
