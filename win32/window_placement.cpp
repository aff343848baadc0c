// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_placement.h"

#include <algorithm>

namespace movra::win32 {
namespace {

// The gap between the owner and a window beside or under it, in pixels.
constexpr LONG kGap = 8;

}  // namespace

void PlaceNextToOwner(HWND window, NextToOwner where) {
  const HWND owner = GetWindow(window, GW_OWNER);
  if (!owner) return;
  RECT main{}, self{};
  GetWindowRect(owner, &main);
  GetWindowRect(window, &self);
  const LONG width = self.right - self.left, height = self.bottom - self.top;
  LONG x = main.left, y = main.top;
  switch (where) {
    case NextToOwner::Right: x = main.right + kGap; break;
    case NextToOwner::Below: y = main.bottom + kGap; break;
    case NextToOwner::Over:
      x = (main.left + main.right - width) / 2;
      y = (main.top + main.bottom - height) / 2;
      break;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& room = monitor.rcWork;
    x = std::clamp(x, room.left, std::max(room.left, room.right - width));
    y = std::clamp(y, room.top, std::max(room.top, room.bottom - height));
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace movra::win32
