// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace movra::win32 {

// Whether what is drawn on the window now shows: it and its parents are
// visible and its top-level window is not minimized. Otherwise a control
// invalidates instead and draws at its next paint.
inline bool Shown(HWND hwnd) { return IsWindowVisible(hwnd) && !IsIconic(GetAncestor(hwnd, GA_ROOT)); }

}  // namespace movra::win32
