// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace movra::win32 {

// The About box, template 100: icon 128, "Movra，版本 1.0" and 确定, modal
// over owner. Enter and Esc end it, as does 确定.
class AboutWindow {
 public:
  explicit AboutWindow(HINSTANCE instance) : m_instance(instance) {}
  INT_PTR DoModal(HWND owner);

 private:
  HINSTANCE m_instance;
};

}  // namespace movra::win32
