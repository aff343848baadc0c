// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <cstdint>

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

  // A memory DC of width x height px over 32-bit pixels, top row first,
  // or null. Its pixels are 0x00RRGGBB; after GDI has drawn into the DC,
  // GdiFlush before reading or writing them.
  HDC Get(HDC dc, int width, int height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (m_dc && width == m_width && height == m_height) return m_dc;
    Release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_dc = CreateCompatibleDC(dc);
    m_bitmap = m_dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!m_bitmap || !bits) {
      Release();
      return nullptr;
    }
    m_old = SelectObject(m_dc, m_bitmap);
    m_pixels = static_cast<std::uint32_t*>(bits);
    m_width = width;
    m_height = height;
    ++m_generation;
    return m_dc;
  }

  HDC dc() const { return m_dc; }
  // Row y starts at pixels() + y * width(); null without a DC.
  std::uint32_t* pixels() const { return m_pixels; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // Counts the buffers made: another value, other pixels, whatever their
  // address.
  unsigned generation() const { return m_generation; }

  void Release() {
    if (m_dc) {
      if (m_old) SelectObject(m_dc, m_old);
      DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_old = nullptr;
    m_pixels = nullptr;
    m_width = m_height = 0;
  }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  std::uint32_t* m_pixels = nullptr;
  int m_width = 0, m_height = 0;
  unsigned m_generation = 0;
};

}  // namespace movra::win32
