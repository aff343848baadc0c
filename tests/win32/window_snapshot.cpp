// SPDX-License-Identifier: GPL-3.0-or-later
// Starts movra.exe, connects it to the sensor at MOVRA_COM (with_com_port)
// when that is set, waits until its window is drawn, reading, and writes
// the window as the screen shows it to a 24-bit BMP file
// (scripts/screenshot, under wine's X11 driver and Xvfb); with PANEL.bmp,
// then the gauge panel opened by F2 with a tolerance applied and readings
// taken as the sensor's wave goes by, its pictures drawn:
//   win32_window_snapshot.exe OUT.bmp [PANEL.bmp]
// Pixels come from the screen's device context: another process's window
// DC gives none.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window_driver.h"

namespace {

// The window as the screen shows it, into a 24-bit BMP file.
bool Snapshot(HWND window, const wchar_t* path) {
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  info.bmiHeader.biSizeImage = size;
  FILE* out = _wfopen(path, L"wb");
  bool written = out && std::fwrite(&file, sizeof file, 1, out) == 1 &&
                 std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                 std::fwrite(bits, 1, size, out) == size;
  if (out) written = std::fclose(out) == 0 && written;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: win32_window_snapshot OUT.bmp [PANEL.bmp]\n");
    return 2;
  }
  movra::test::MovraProcess movra;
  const HWND window = movra.window();
  if (!window) {
    std::fprintf(stderr, "win32_window_snapshot: no window of movra.exe\n");
    return 1;
  }
  if (const char* com = std::getenv("MOVRA_COM")) {
    // Connected, the "connect success" box closed, the chart filled.
    movra.TypeInto(1004, std::wstring(com, com + std::strlen(com)));
    movra.Click(1003);
    HWND box = nullptr;
    if (!movra::test::WaitFor([&] { return (box = movra::test::OwnedBox(window)) != nullptr; },
                              std::chrono::seconds(15))) {
      std::fprintf(stderr, "win32_window_snapshot: no box after the connect\n");
      return 1;
    }
    movra.ClickWindow(GetDlgItem(box, IDOK));
    Sleep(4000);
    if (movra::test::Text(movra.control(1002)).empty()) {
      std::fprintf(stderr, "win32_window_snapshot: no reading shown\n");
      return 1;
    }
  }
  // The window in front, everything drawn.
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  movra::test::Send(window, WM_NULL);
  Sleep(1000);

  if (!Snapshot(window, argv[1])) {
    std::fprintf(stderr, "win32_window_snapshot: no picture written\n");
    return 1;
  }
  if (argc == 3) {
    movra.Key(movra.control(1000), VK_F2);
    HWND panel = nullptr;
    if (!movra::test::WaitFor(
            [&] { return (panel = movra::test::OwnedBox(window, L"\u516c\u5dee\u4e0e\u7edf\u8ba1")) != nullptr; },
            std::chrono::seconds(10))) {
      std::fprintf(stderr, "win32_window_snapshot: F2 opened no panel\n");
      return 1;
    }
    // 0.000 -12.000/+12.000 on the simulated sensor's wave of +-15.
    movra.TypeInto(GetDlgItem(panel, 1101), L"0.000");
    movra.TypeInto(GetDlgItem(panel, 1102), L"-12.000");
    movra.TypeInto(GetDlgItem(panel, 1103), L"+12.000");
    movra.ClickWindow(GetDlgItem(panel, IDOK));
    // Apart by more than the double-click time, each a click of its own.
    for (int i = 0; i < 14; ++i) {
      Sleep(600);
      movra.ClickWindow(GetDlgItem(panel, 1122));
    }
    Sleep(800);
    SetForegroundWindow(panel);
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    if (!Snapshot(panel, argv[2])) {
      std::fprintf(stderr, "win32_window_snapshot: no picture of the panel written\n");
      return 1;
    }
  }
  return 0;
}
