// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include "next_to_owner.h"

namespace movra::win32 {

using dialog::NextToOwner;

// Moves window to its place next to its owner, inside the work area of the
// owner's monitor. Neither shown nor activated; nothing happens for a
// window without owner.
void PlaceNextToOwner(HWND window, NextToOwner where);

}  // namespace movra::win32
