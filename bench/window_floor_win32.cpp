// SPDX-License-Identifier: GPL-3.0-or-later
// What a Win32 window costs under wine without movra's: an empty window
// that a thread posts to 20 times a second, which only wakes, or
// invalidates its 20x20 child and paints it for each post. The bound below
// which no window woken per reading can go here, beside movra.exe's
// figures in bench/ui_bench_windows. The CPU is this process's and its
// wineserver's (pid given), read from /proc as window_cpu reads them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "poster.h"
#include "proc_stat_win32.h"

namespace {

using namespace movra::bench;

// Numbers from WM_APP up are free for a program's own messages, so no system message can be taken
// for a post.
constexpr UINT kPost = WM_APP + 1;
constexpr UINT_PTR kStop = 1;

// Touched by the two window procedures, Run and main, which share one thread, so it needs no lock.
// The poster's callback only posts and reads nothing here.
struct Floor {
  HWND square = nullptr;
  bool repaint = false;
  long paints = 0;
};
Floor g_floor;

LRESULT CALLBACK SquareProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Nonzero tells Windows the background is dealt with, so a repaint costs the one fill below and
  // no erase before it.
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region. Without it the region would stay invalid and
    // WM_PAINT would come again and again.
    const HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The count's lowest bit picks the brush: paint 0 is white, 1 black, 2 white. Each paint thus
    // changes the whole square and never redraws what is already there.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject((g_floor.paints++ & 1) ? BLACK_BRUSH : WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kPost:
      // This only marks the child invalid. WM_PAINT follows once the queue holds no other
      // messages, so posts that pile up share one paint.
      if (g_floor.repaint) InvalidateRect(g_floor.square, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      if (wParam == kStop) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

double Seconds(const FILETIME& t) {
  // A FILETIME counts steps of 100 ns, ten million to the second: a low part of 25,000,000 with a
  // high part of 0 gives 2.5 s.
  return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

// Counts the calling thread alone, so it must be called on the window's thread, as Run does.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

// Takes CPU times before and after a message loop that the kStop timer ends, then divides by the
// number of posts: 0.3 s used over 200 posts prints as 1.5 ms per post.
void Run(HWND window, int seconds, bool repaint, const std::wstring& server, bool report = true) {
  g_floor.repaint = repaint;
  const double process = ProcessSeconds(), thread = ThreadSeconds();
  const long long serverTicks = Ticks(server);
  Poster poster([window] { PostMessageW(window, kPost, 0, 0); });
  SetTimer(window, kStop, static_cast<UINT>(seconds * 1000), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  KillTimer(window, kStop);
  // Read before poster.Stop(), so that stopping the poster is not charged to the window.
  const double usedProcess = ProcessSeconds() - process, usedThread = ThreadSeconds() - thread;
  const double usedServer = static_cast<double>(Ticks(server) - serverTicks) / kTicksPerSecond;
  const double n = static_cast<double>(poster.Stop());
  if (n <= 0 || !report) return;
  std::printf("an empty window, 20 posts a second, %s: %.3f ms per post, the window's thread %.3f ms%s",
              repaint ? "a 20x20 child repainted for each" : "nothing drawn", usedProcess * 1000.0 / n,
              usedThread * 1000.0 / n, server.empty() ? "\n" : "");
  if (!server.empty()) std::printf(", the wineserver %.3f ms\n", usedServer * 1000.0 / n);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::wstring server;
  // Options come in pairs. An unknown one is skipped with its value, and a last one without a
  // value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (arg == "--wineserver-pid") server = std::wstring(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]));
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = L"MovraFloor";
  RegisterClassW(&wc);
  // The same structure is registered twice, so the child's class keeps the instance and changes
  // only the procedure, brush and name.
  wc.lpfnWndProc = SquareProc;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = L"MovraFloorSquare";
  RegisterClassW(&wc);
  const HWND window = CreateWindowExW(0, L"MovraFloor", L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                      nullptr, nullptr, instance, nullptr);
  g_floor.square = CreateWindowExW(0, L"MovraFloorSquare", nullptr, WS_CHILD | WS_VISIBLE, 20, 20, 20, 20, window,
                                   nullptr, instance, nullptr);
  if (!window || !g_floor.square) {
    std::fputs("no window\n", stderr);
    return 1;
  }
  Run(window, 1, false, {}, false);  // the first paint and the start's work
  Run(window, seconds, false, server);
  Run(window, seconds, true, server);
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
