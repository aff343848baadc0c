// SPDX-License-Identifier: GPL-3.0-or-later
// The window at 150 % (a prefix at 144 DPI) in this process, connected by
// the operator's keys (SendInput) to the simulated sensor serving the
// widest count (with_com_port): the reading shown is the one sent,
// character for character, in the window's text and in its pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "dialog_layout.h"
#include "display_picture.h"
#include "movra_dlg.h"

namespace movra::win32 {
namespace {

using namespace std::chrono_literals;

template <typename What>
bool WaitFor(What what, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!what()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Keys as the keyboard delivers them, to the window with the focus.
void PressKey(WORD key) {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}
void TypeKeys(const std::wstring& text) {
  for (const wchar_t c : text) {
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wScan = input[1].ki.wScan = c;
    input[0].ki.dwFlags = KEYEVENTF_UNICODE;
    input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
  }
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[64] = {};
  SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                      nullptr);
  return text;
}

// The visible box the window owns ("connect success"), or null.
HWND OwnedBox(HWND owner) {
  struct Search {
    HWND owner, found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetWindowThreadProcessId(owner, nullptr),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (GetWindow(hwnd, GW_OWNER) == s->owner && std::wstring(name) == L"#32770" && IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(WindowAt150PercentWithSensor, TheReadingShownIsTheReadingSentCharacterForCharacter) {
  // As movra.exe's manifest says: per-monitor aware, its own DPI.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
    set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  const HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144) << "run in a prefix at 144 DPI";
  ReleaseDC(nullptr, screen);
  const char* com = std::getenv("MOVRA_COM");
  ASSERT_TRUE(com && *com) << "run through with_com_port";
  const std::wstring port(com, com + std::strlen(com));
  // The sensor serves count 16777215 (the 24-bit count's largest) at the
  // start-up resolution of 0.001: "%f" of 16777.215.
  const std::wstring sent = L"16777.215000";

  ASSERT_TRUE(RegisterWindowClasses(GetModuleHandleW(nullptr)));
  std::promise<MovraWindow*> opened;
  MovraWindow::Options options;
  options.settingsKey = L"Software\\MovraTest150";
  options.listPorts = [] { return std::vector<std::string>{}; };
  options.initialised = [&opened](MovraWindow& dlg) { dlg.Post([&opened, &dlg] { opened.set_value(&dlg); }); };
  MovraWindow dlg(GetModuleHandleW(nullptr), std::move(options));

  // On the window's thread, once the reading is there.
  struct Seen {
    std::wstring text;
    Shown shown;
    LONG cell = 0;
  };
  std::promise<Seen> seen;
  std::thread operatorThread([&] {
    MovraWindow* window = opened.get_future().get();
    const HWND value = window->control(layout::IDC_EDIT_VALUE);
    // The focus starts in the port field, the first tab stop; Tab goes on
    // to 连接, Space presses it.
    TypeKeys(port);
    PressKey(VK_TAB);
    PressKey(VK_SPACE);
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = OwnedBox(window->hwnd())) != nullptr; }, 15s)) << "no box";
    if (box) {
      PressKey(VK_RETURN);
      EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5s));
    }
    EXPECT_TRUE(WaitFor([&] { return !TextOf(value).empty(); }, 5s)) << "no reading";
    std::this_thread::sleep_for(300ms);  // a few readings more, all the same
    window->Post([&, window, value] {
      Seen s;
      s.text = TextOf(value);
      s.shown = ShownText(window->display(), value, sent);
      LOGFONTW font{};
      GetObjectW(window->display().drawnFont(), sizeof font, &font);
      s.cell = font.lfHeight;
      seen.set_value(s);
      window->dialog().OnOk();
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  operatorThread.join();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MovraTest150");

  const Seen s = seen.get_future().get();
  EXPECT_EQ(s.text, sent) << "the window's text";
  // The pixels: those of the whole reading sent, clear of the box's edges.
  EXPECT_EQ(s.shown.differFromWhole, 0) << "drawn other than the whole reading sent";
  EXPECT_EQ(s.shown.differOnScreen, 0) << "on screen other than drawn";
  EXPECT_EQ(s.shown.ink.right - s.shown.ink.left, s.shown.inkWhole.right - s.shown.inkWhole.left);
  EXPECT_GT(s.shown.ink.left, 0);
  EXPECT_LT(s.shown.ink.right, s.shown.clientWidth - 1);
  // The template's box, 245 px at 144 DPI, inside its 2 px client edge.
  EXPECT_EQ(s.shown.clientWidth, 241);
  std::printf("16777.215000 at 144 DPI: a %ld px cell in a %d x %d px box\n", s.cell, s.shown.clientWidth,
              s.shown.clientHeight);
}

}  // namespace
}  // namespace movra::win32
