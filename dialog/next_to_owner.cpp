// SPDX-License-Identifier: GPL-3.0-or-later
#include "next_to_owner.h"

#include <algorithm>

namespace movra::dialog {
namespace {

// The gap between the owner and a window beside or under it, in pixels.
constexpr int kGap = 8;

}  // namespace

ScreenPoint PlaceNextToOwner(const ScreenRect& owner, int width, int height, NextToOwner where,
                             const std::optional<ScreenRect>& room) {
  ScreenPoint at{owner.left, owner.top};
  switch (where) {
    case NextToOwner::Right: at.x = owner.right + kGap; break;
    case NextToOwner::Below: at.y = owner.bottom + kGap; break;
    case NextToOwner::Over:
      at.x = (owner.left + owner.right - width) / 2;
      at.y = (owner.top + owner.bottom - height) / 2;
      break;
  }
  if (room) {
    at.x = std::clamp(at.x, room->left, std::max(room->left, room->right - width));
    at.y = std::clamp(at.y, room->top, std::max(room->top, room->bottom - height));
  }
  return at;
}

}  // namespace movra::dialog
