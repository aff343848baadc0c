// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace movra::dialog {

// Where a window of the program opens next to the window that owns it.
enum class NextToOwner {
  Right,  // beside it, on its right, top edges level
  Below,  // under it, left edges level
  Over,   // over its middle
};

// A rectangle on the screen in pixels; right and bottom lie just outside.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ScreenPoint {
  int x = 0, y = 0;
};

// The top left corner of a window width × height px placed next to owner,
// then moved as far as needed to lie inside room (the work area of the
// owner's screen; none when the system cannot tell it), wholly where it
// fits, else from room's top left.
ScreenPoint PlaceNextToOwner(const ScreenRect& owner, int width, int height, NextToOwner where,
                             const std::optional<ScreenRect>& room);

}  // namespace movra::dialog
