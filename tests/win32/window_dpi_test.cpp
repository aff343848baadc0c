// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe at 150 % (144 DPI, a wine prefix of its own): the dialog font
// is 9 pt at 144 DPI, so its base units are 10 x 22 px and every control
// grows with it (x px = x * 10 / 4, y px = y * 22 / 8, rounded).
#include <gtest/gtest.h>

#include "window_driver.h"

namespace movra::test {
namespace {

RECT PlaceIn(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(WindowAt150Percent, DialogUnitsFollowTheFont) {
  MovraProcess movra;
  ASSERT_NE(movra.window(), nullptr);
  const HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144) << "run in a prefix at 144 DPI";
  ReleaseDC(nullptr, screen);

  RECT client{};
  GetClientRect(movra.window(), &client);
  EXPECT_EQ(client.right, 983);  // 393 x 223 dialog units
  EXPECT_EQ(client.bottom, 613);
  const struct {
    int id;
    int x, y, w, h;
  } controls[] = {
      {1004, 23, 19, 120, 30},    // a combo box: its closed field's height
      {1003, 155, 19, 110, 39},   // 连接
      {1002, 23, 110, 245, 77},   // the display
      {1005, 18, 212, 948, 382},  // the chart
      {1000, 698, 91, 113, 39},   // the interval
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    const RECT r = PlaceIn(movra.window(), movra.control(c.id));
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.w);
    EXPECT_EQ(r.bottom - r.top, c.h);
  }
}

}  // namespace
}  // namespace movra::test
