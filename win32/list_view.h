// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>
#include <string>

namespace movra::win32 {

// A row added at the end of a report-view list (UTF-8 cells, the first the
// item's own, the rest its sub-items) and scrolled into view.
void AppendListRow(HWND list, std::span<const std::string> cells);

}  // namespace movra::win32
