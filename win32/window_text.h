// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace movra::win32 {

// A window's or control's whole text.
std::wstring WindowText(HWND hwnd);

// UTF-8 as the W functions take it; text that is no UTF-8 shows as nothing.
std::wstring Wide(std::string_view text);

}  // namespace movra::win32
