// SPDX-License-Identifier: GPL-3.0-or-later
// How soon movra.exe ends, driven from this process: by the keys Esc and
// Enter and by WM_CLOSE while it polls the simulated sensor, and by WM_CLOSE during a
// connect, when keys close nothing. On a wineserver of its own (a prefix
// of its own): beside the other tests' windows and sensors on one
// wineserver, the stop sequence's 300 ms grew past 450.
#include <algorithm>
#include <cstdio>

#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

struct Closing {
  const char* name;
  WORD key;  // in the interval field; 0: WM_CLOSE to the window
};

// How long one close takes, from the key or WM_CLOSE until the window is
// gone, on a window connected and polling.
class ClosingWhilePolling : public WindowWithSensor, public testing::WithParamInterface<Closing> {
 protected:
  void CloseOnce(long long* windowMs) {
    Connect();
    const Closing& c = GetParam();
    if (c.key) {
      movra.ClickIntoField(kInterval);
      ASSERT_TRUE(WaitFor([&] { return movra.FocusIn(kInterval); }));
    }
    const auto start = Clock::now();
    if (c.key) movra.Press({c.key});
    else PostMessageW(movra.window(), WM_CLOSE, 0, 0);
    const auto gone = FirstTime([&] { return !IsWindow(movra.window()); }, 10s);
    DWORD code = 1;
    ASSERT_TRUE(movra.Ends(10s, &code));
    const auto ended = Clock::now();
    EXPECT_EQ(code, 0u);
    ASSERT_TRUE(gone);
    *windowMs = Ms(*gone - start);
    std::printf("%s while polling: the window ended after %lld ms, the program after %lld ms\n", c.name, *windowMs,
                Ms(ended - start));
  }
};

// The bound is the program's, not the machine's: a close that a busy
// machine made slower is measured again on a new window, up to three
// times. A window that takes over a second (a stop sequence that waits on
// something) fails at once.
TEST_P(ClosingWhilePolling, EndsTheWindowWithin400Ms) {
  long long best = -1;
  for (int attempt = 0; attempt < 3 && !(best >= 0 && best <= 400); ++attempt) {
    if (attempt) {
      movra.Restart();
      ASSERT_NE(movra.window(), nullptr);
    }
    long long ms = -1;
    ASSERT_NO_FATAL_FAILURE(CloseOnce(&ms));
    ASSERT_LE(ms, 1000) << "the stop sequence and the window's end";
    best = best < 0 ? ms : std::min(best, ms);
  }
  EXPECT_LE(best, 400) << "the stop sequence and the window's end, the fastest of three";
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingWhilePolling,
                         testing::Values(Closing{"Esc", VK_ESCAPE}, Closing{"Enter", VK_RETURN},
                                         Closing{"WmClose", 0}),
                         [](const testing::TestParamInfo<Closing>& info) { return std::string(info.param.name); });

TEST_F(WindowWithSensor, DuringACommandKeysCloseNothingAndWmCloseEndsTheWindowOnceTheCommandIsOver) {
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  movra.Click(kConnect);
  const auto clicked = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return allCommandControlsOff(); }, 5s));
  EXPECT_TRUE(WaitFor([&] { return movra.focus() == nullptr; }, 1s)) << "no control has the focus meanwhile";
  // The connect holds the line for its settle pause, 2 s.
  movra.Press({VK_ESCAPE, VK_RETURN, VK_TAB});
  movra.Settle();  // the keys have been handled
  EXPECT_TRUE(movra.running());
  EXPECT_TRUE(commandRunning());
  EXPECT_EQ(movra.focus(), nullptr) << "no key moved the focus";

  const auto closed = Clock::now();
  PostMessageW(movra.window(), WM_CLOSE, 0, 0);
  bool boxSeen = false;
  const auto commandOver = FirstTime(
      [&] {
        boxSeen = boxSeen || OwnedBox(movra.window());
        return !commandRunning() || !IsWindow(movra.window());
      },
      15s);
  const auto gone = FirstTime([&] { return !IsWindow(movra.window()); }, 10s);
  DWORD code = 1;
  ASSERT_TRUE(movra.Ends(10s, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(commandOver && gone);
  EXPECT_FALSE(boxSeen) << "no \"connect success\" once the window is closing";
  EXPECT_GE(Ms(*commandOver - clicked), 1500) << "the window stayed for the command";
  EXPECT_LT(*commandOver, *gone) << "the command ended first";
  EXPECT_LE(Ms(*gone - *commandOver), 400) << "then the window ended as when no command runs";
  std::printf("WM_CLOSE %lld ms into a connect: the window ended %lld ms later, %lld ms after the command\n",
              Ms(closed - clicked), Ms(*gone - closed), Ms(*gone - *commandOver));
}

}  // namespace
}  // namespace movra::test
