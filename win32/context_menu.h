// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>

namespace movra::win32 {

// The window's context menu, the same over every control: the window's
// items (layout::kWindowMenu: About, 公差与统计), and over an edit field (an
// edit, a list's field) its edit actions first. Chosen with the mouse or
// the keys; returns the window item's system command, or 0 when the menu
// closed without one or did an edit action itself.
unsigned TrackContextMenu(HWND dialog, HWND target, LPARAM at);

// The edits' own menu (Windows shows it from the edit's window procedure,
// without the window's items) handed to the dialog instead: WM_CONTEXTMENU
// over each of these edits goes to the dialog, which calls
// TrackContextMenu. Each edit's procedure is kept in its GWLP_USERDATA.
void HandContextMenusToDialog(std::span<const HWND> edits);

}  // namespace movra::win32
