// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

namespace movra::win32 {

// A control's picture drawn off screen and put up at once (no flicker at
// 20 readings a second), kept from one paint to the next: under wine a new
// memory DC costs the wineserver requests of a display enumeration.
class BackBuffer {
 public:
  BackBuffer() = default;
  ~BackBuffer() { Release(); }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // A memory DC of width x height px, compatible with dc, or null.
  HDC Get(HDC dc, int width, int height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (m_dc && width == m_width && height == m_height) return m_dc;
    Release();
    m_dc = CreateCompatibleDC(dc);
    m_bitmap = m_dc ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!m_bitmap) {
      Release();
      return nullptr;
    }
    m_old = SelectObject(m_dc, m_bitmap);
    m_width = width;
    m_height = height;
    return m_dc;
  }

  void Release() {
    if (m_dc) {
      if (m_old) SelectObject(m_dc, m_old);
      DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_old = nullptr;
    m_width = m_height = 0;
  }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  int m_width = 0, m_height = 0;
};

}  // namespace movra::win32
