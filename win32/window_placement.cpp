// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_placement.h"

namespace movra::win32 {
namespace {

dialog::ScreenRect ScreenRectOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

void PlaceNextToOwner(HWND window, NextToOwner where) {
  const HWND owner = GetWindow(window, GW_OWNER);
  if (!owner) return;
  RECT main{}, self{};
  GetWindowRect(owner, &main);
  GetWindowRect(window, &self);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  std::optional<dialog::ScreenRect> room;
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) room = ScreenRectOf(monitor.rcWork);
  const dialog::ScreenPoint at = dialog::PlaceNextToOwner(ScreenRectOf(main), self.right - self.left,
                                                          self.bottom - self.top, where, room);
  SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace movra::win32
