// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace movra::win32 {

// Where a window of the program opens next to the window that owns it.
enum class NextToOwner {
  Right,  // beside it, on its right, top edges level
  Below,  // under it, left edges level
  Over,   // over its middle
};

// Moves window to that place, then as far as needed to lie inside the work
// area of the owner's monitor (wholly, where it fits). Neither shown nor
// activated; nothing happens for a window without owner.
void PlaceNextToOwner(HWND window, NextToOwner where);

}  // namespace movra::win32
