// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe on a sensor whose adapter is pulled and plugged back under a
// COM name that Windows does not list (with_com_port without --register,
// --sim-args "--link ... --pull-after 40 --pulled-for 1500").
#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

TEST_F(WindowWithSensor, APulledPortThatWindowsDoesNotListIsReadAgainOnceItIsBack) {
  Connect();
  // Pulled after forty answers: the reading goes stale (grey) ...
  EXPECT_TRUE(WaitFor([&] { return tooltip().starts_with(L"no answer since "); }, 15s))
      << testing::PrintToString(tooltip());
  // ... and is current again once the port is back and reopened (looked
  // for every 200 ms, a settle pause of 2 s).
  EXPECT_TRUE(WaitFor([&] { return tooltip().empty(); }, 15s)) << testing::PrintToString(tooltip());
  EXPECT_EQ(reading(), L"12.345000");
}

}  // namespace
}  // namespace movra::test
