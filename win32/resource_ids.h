// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Resources of res/movra.rc.
namespace movra::win32 {
inline constexpr int kIconId = 128;         // the application icon
inline constexpr int kBitmapId = 130;       // the hidden static of template 102
inline constexpr int kAboutStringId = 101;  // the system-menu item's text
}  // namespace movra::win32
