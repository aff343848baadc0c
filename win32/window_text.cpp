// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_text.h"

#include "utf8_win32.h"

namespace movra::win32 {

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring Wide(std::string_view text) { return WideFromUtf8(text).value_or(std::wstring()); }

}  // namespace movra::win32
