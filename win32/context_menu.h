// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>
#include <string>

namespace movra::win32 {

// One of the window's items as it stands when the menu opens: greyed where
// it cannot be used now, and its text then says why.
struct WindowMenuItem {
  unsigned command;  // its system command
  std::wstring text;
  bool enabled = true;
};

// The window's context menu, the same over every control: the window's
// items (About, 公差与统计, 查找传感器), and over an edit field (an edit, a
// list's field) its edit actions first. Chosen with the mouse or the keys;
// returns the window item's system command, or 0 when the menu closed
// without one or did an edit action itself.
unsigned TrackContextMenu(HWND dialog, HWND target, LPARAM at, std::span<const WindowMenuItem> items);

// The edits' own menu (Windows shows it from the edit's window procedure,
// without the window's items) handed to the dialog instead: WM_CONTEXTMENU
// over each of these edits goes to the dialog, which calls
// TrackContextMenu. Each edit's procedure is kept in its GWLP_USERDATA.
void HandContextMenusToDialog(std::span<const HWND> edits);

}  // namespace movra::win32
