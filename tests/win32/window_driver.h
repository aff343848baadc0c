// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives movra.exe from another process under the same wineserver, as an
// operator or a screen reader would: it finds the window by its caption,
// reads its controls by messages, and works them by input as the system
// delivers an operator's (SendInput: the mouse to the window under the
// cursor, keys to the focus of the foreground window).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace movra::test {

inline constexpr const wchar_t* kMainCaption =
    L"\u5149\u6805\u63a5\u89e6\u5f0f\u4f4d\u79fb\u5355\u4f20\u611f\u5668\u8f6f\u4ef6V1.2";  // 光栅接触式位移单传感器软件V1.2
inline constexpr const wchar_t* kAboutCaption = L"\u5173\u4e8e Movra";                  // 关于 Movra
inline constexpr const wchar_t* kGaugePanelCaption = L"\u516c\u5dee\u4e0e\u7edf\u8ba1";  // 公差与统计
inline constexpr const wchar_t* kFindCaption = L"\u67e5\u627e\u4f20\u611f\u5668";        // 查找传感器

// A path of the build (Linux) as wine sees it: drive Z: is /.
inline std::wstring WinePath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

// A message sent to another process's window, given up after 20 s (the
// first window of a new wineserver waits seconds for wine's desktop).
inline LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, 20000, &result);
  return static_cast<LRESULT>(result);
}

// The text a window gives for WM_GETTEXT (an edit's, a combo box's shown
// text): what a screen reader reads.
inline std::wstring Text(HWND hwnd) {
  const LRESULT length = Send(hwnd, WM_GETTEXTLENGTH);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = Send(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

inline std::wstring ClassName(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

inline std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT count = Send(combo, CB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    items.push_back(item);
  }
  return items;
}

// Polls what until it holds, for at most limit on the steady clock.
template <typename What>
bool WaitFor(What what, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (what()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A top-level window of process pid with that caption, or null.
inline HWND FindProcessWindow(DWORD pid, const wchar_t* caption) {
  struct Search {
    DWORD pid;
    const wchar_t* caption;
    HWND found;
  } search{pid, caption, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t text[128] = {};
        if (owner == s->pid && GetWindowTextW(hwnd, text, 128) && std::wstring(text) == s->caption &&
            IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible dialog (class #32770) that owner owns, other than the About
// box: a message box. Null when none is open.
inline HWND OwnedBox(HWND owner, const wchar_t* caption = L"") {
  struct Search {
    HWND owner;
    const wchar_t* caption;
    HWND found;
  } search{owner, caption, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t text[64] = {};
        GetWindowTextW(hwnd, text, 64);
        if (GetWindow(hwnd, GW_OWNER) == s->owner && ClassName(hwnd) == L"#32770" && IsWindowVisible(hwnd) &&
            std::wstring(text) == s->caption) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What a box says: the texts of its labels.
inline std::wstring BoxText(HWND box) {
  std::wstring text;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (ClassName(c) == L"Static") text += Text(c);
  return text;
}

// The tolerance the window keeps under HKEY_CURRENT_USER\Software\Movra,
// removed before and after: the window tests on this wineserver start
// without one.
class NoToleranceKept {
 public:
  NoToleranceKept() { Remove(); }
  ~NoToleranceKept() { Remove(); }
  NoToleranceKept(const NoToleranceKept&) = delete;
  NoToleranceKept& operator=(const NoToleranceKept&) = delete;

 private:
  static void Remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Movra", L"GaugeTolerance"); }
};

// movra.exe started for one test: MOVRA_EXE (a Windows path, the installed
// program) or the build's own, in workingDirectory (a Linux path; by
// default the test's own); ended by the test or, at the latest, here.
class MovraProcess {
 public:
  explicit MovraProcess(const char* workingDirectory = nullptr)
      : m_directory(workingDirectory ? workingDirectory : "") {
    Start();
  }
  ~MovraProcess() { Stop(); }
  // A new movra.exe in place of this one, which is closed first.
  void Restart() {
    Stop();
    Start();
  }
  MovraProcess(const MovraProcess&) = delete;
  MovraProcess& operator=(const MovraProcess&) = delete;

  HWND window() const { return m_window; }
  HANDLE process() const { return m_info.hProcess; }
  DWORD pid() const { return m_info.dwProcessId; }
  DWORD thread() const { return GetWindowThreadProcessId(m_window, nullptr); }
  bool running() const { return m_info.hProcess && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT; }
  // Whether it ended within limit; its exit code in code.
  bool Ends(std::chrono::milliseconds limit, DWORD* code = nullptr) const {
    if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
    if (code) GetExitCodeProcess(m_info.hProcess, code);
    return true;
  }
  HWND control(int id) const { return GetDlgItem(m_window, id); }
  // The window with the keyboard focus in movra's window thread.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread(), &info) ? info.hwndFocus : nullptr;
  }
  // The operator's input. Each action first brings the window that takes
  // it to the front (until it holds, 20 s): only the foreground window's
  // thread gets keys.
  bool Activate(HWND top = nullptr) const {
    if (!top) top = m_window;
    return WaitFor([&] {
      if (GetForegroundWindow() != top) SetForegroundWindow(top);
      return GetForegroundWindow() == top;
    });
  }
  // A left click at a point of the screen: the mouse moved there, pressed
  // and let go.
  void ClickAt(POINT at) const { ButtonAt(at, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); }
  void RightClickAt(POINT at) const { ButtonAt(at, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP); }
  // The mouse moved onto a point of the screen as a mouse moves it.
  static void MoveMouseTo(POINT at) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    // Absolute moves are in 0..65535 over the primary screen.
    move.mi.dx = static_cast<LONG>((at.x * 65535 + (width - 1) / 2) / std::max(width - 1, 1));
    move.mi.dy = static_cast<LONG>((at.y * 65535 + (height - 1) / 2) / std::max(height - 1, 1));
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof move);
    POINT now{};
    // Where the scaling rounds off by a pixel, the cursor is put there.
    if (GetCursorPos(&now) && (now.x != at.x || now.y != at.y)) SetCursorPos(at.x, at.y);
  }
  // Two clicks close in time and place are a double click, which a list's
  // drop button takes as no click: a click waits until the system's
  // double-click time has passed since the last one, as an operator's
  // second click comes.
  void ButtonAt(POINT at, DWORD down, DWORD up) const {
    const auto since = std::chrono::steady_clock::now() - m_lastClick;
    const auto doubleClick = std::chrono::milliseconds(GetDoubleClickTime() + 50);
    if (since < doubleClick)
      std::this_thread::sleep_for(doubleClick - since);
    MoveMouseTo(at);
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = down;
    click[1].mi.dwFlags = up;
    SendInput(up ? 2 : 1, click, sizeof(INPUT));  // up 0: the button stays down
    m_lastClick = std::chrono::steady_clock::now();
  }
  // A double click at a point: two clicks within the system's double-click
  // time, at one place, after a pause since the click before.
  void DoubleClickAt(POINT at) const {
    ButtonAt(at, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    m_lastClick = std::chrono::steady_clock::now();
  }
  // The left button pressed at from, the mouse moved to to in steps as a
  // hand moves it, and let go there: a window dragged by its caption.
  void Drag(POINT from, POINT to) const {
    ButtonAt(from, MOUSEEVENTF_LEFTDOWN, 0);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
      Sleep(20);
      MoveMouseTo({from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
    }
    Sleep(20);
    INPUT up{};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &up, sizeof up);
    m_lastClick = std::chrono::steady_clock::now();
  }
  static POINT Centre(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A click in the middle of a window of the program: a push button of
  // the main window, a box's OK.
  void ClickWindow(HWND hwnd) const {
    Activate(GetAncestor(hwnd, GA_ROOT));
    ClickAt(Centre(hwnd));
  }
  void Click(int id) const { ClickWindow(control(id)); }
  // Keys pressed and let go, one after the other, where the focus is.
  static void Press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
      INPUT down{};
      down.type = INPUT_KEYBOARD;
      down.ki.wVk = key;
      INPUT up = down;
      up.ki.dwFlags = KEYEVENTF_KEYUP;
      inputs.push_back(down);
      inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }
  // A key held down with a modifier (Shift, Ctrl, Alt).
  static void Chord(WORD modifier, WORD key) {
    INPUT inputs[4]{};
    for (INPUT& input : inputs) input.type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = modifier;
    inputs[1].ki.wVk = key;
    inputs[2].ki.wVk = key;
    inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[3].ki.wVk = modifier;
    inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, inputs, sizeof(INPUT));
  }
  // Characters as a keyboard or an input method types them, one after the
  // other (wine drops characters sent faster than a thread takes them).
  static void TypeCharacters(const std::wstring& text) {
    for (wchar_t c : text) {
      INPUT key[2]{};
      key[0].type = key[1].type = INPUT_KEYBOARD;
      key[0].ki.wScan = key[1].ki.wScan = c;
      key[0].ki.dwFlags = KEYEVENTF_UNICODE;
      key[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
      SendInput(2, key, sizeof(INPUT));
      Sleep(10);
    }
  }
  // The field of an edit or of a list, clicked into at its left, where a
  // list's drop button is not.
  void ClickIntoField(HWND field) const {
    Activate(GetAncestor(field, GA_ROOT));
    RECT r{};
    GetWindowRect(field, &r);
    ClickAt({r.left + 6, (r.top + r.bottom) / 2});
  }
  void ClickIntoField(int id) const { ClickIntoField(control(id)); }
  // Whether the keyboard focus is in a control (its edit field included).
  bool FocusIn(HWND c) const {
    const HWND f = focus();
    return f && (f == c || GetParent(f) == c);
  }
  bool FocusIn(int id) const { return FocusIn(control(id)); }
  // A field's text replaced as an operator does: a click into it, Home,
  // Shift+End, and the new text typed over the selection (Delete for
  // none). Returns once the field shows the text.
  bool TypeInto(HWND field, const std::wstring& text) const {
    ClickIntoField(field);
    if (!WaitFor([&] { return FocusIn(field); }, std::chrono::seconds(5))) return false;
    Press({VK_HOME});
    Chord(VK_SHIFT, VK_END);
    if (text.empty()) Press({VK_DELETE});
    else TypeCharacters(text);
    return WaitFor([&] { return Text(field) == text; }, std::chrono::seconds(5));
  }
  bool TypeInto(int id, const std::wstring& text) const { return TypeInto(control(id), text); }
  // Keys to a field: clicked into first, so that it has the focus.
  bool PressIn(HWND field, std::initializer_list<WORD> keys) const {
    ClickIntoField(field);
    if (!WaitFor([&] { return FocusIn(field); }, std::chrono::seconds(5))) return false;
    Press(keys);
    return true;
  }
  bool PressIn(int id, std::initializer_list<WORD> keys) const { return PressIn(control(id), keys); }
  // The visible dropped-down list of a list of the program, or null.
  HWND DroppedList() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{pid(), nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner == s->pid && IsWindowVisible(hwnd) && ClassName(hwnd) == L"ComboLBox") {
            s->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // A list dropped down by a click on its button (the right end of the
  // field). Returns the dropped list, or null.
  HWND DropDown(int id) const {
    const HWND c = control(id);
    Activate();
    RECT r{};
    GetWindowRect(c, &r);
    ClickAt({r.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 1, (r.top + r.bottom) / 2});
    HWND list = nullptr;
    WaitFor([&] { return Send(c, CB_GETDROPPEDSTATE) && (list = DroppedList()) != nullptr; },
            std::chrono::seconds(5));
    return list;
  }
  // An item of a list picked with the mouse: the list dropped down by its
  // button, the item clicked. Returns once the list has closed up.
  bool PickWithMouse(int id, int position) const {
    const HWND list = DropDown(id);
    if (!list) return false;
    RECT item{};
    if (Send(list, LB_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
      return false;
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(list, &at);
    ClickAt(at);
    return WaitFor([&] { return !Send(control(id), CB_GETDROPPEDSTATE); }, std::chrono::seconds(5));
  }
  // An item of a closed list picked with the arrow keys: the field clicked
  // into, then Down (steps > 0) or Up (steps < 0) that many times.
  bool PickWithKeys(int id, int steps) const {
    ClickIntoField(id);
    if (!WaitFor([&] { return FocusIn(id); }, std::chrono::seconds(5))) return false;
    for (int i = 0; i < std::abs(steps); ++i) Press({static_cast<WORD>(steps > 0 ? VK_DOWN : VK_UP)});
    return true;
  }
  // The program's visible popup menu (a context menu), or null.
  HWND PopupMenu() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{pid(), nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner == s->pid && IsWindowVisible(hwnd) && ClassName(hwnd) == L"#32768") {
            s->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // A context menu opened by a right click at a point of the window, an
  // item then chosen by its access key. False when no menu opened.
  // top: the window of the program clicked into (by default the main one).
  bool ChooseFromContextMenu(POINT at, WORD accessKey, HWND top = nullptr) const {
    Activate(top);
    RightClickAt(at);
    if (!WaitFor([&] { return PopupMenu() != nullptr; }, std::chrono::seconds(5))) return false;
    Press({accessKey});
    return WaitFor([&] { return PopupMenu() == nullptr; }, std::chrono::seconds(5));
  }
  // The short forms, all by input: typed into a field, a key pressed in a
  // field (clicked into first), an item picked with the mouse.
  void Type(int id, const std::wstring& text) const { TypeInto(id, text); }
  void Key(HWND field, WORD key) const { PressIn(field, {key}); }
  void Pick(int id, int position) const { PickWithMouse(id, position); }
  // Until the window's thread has taken what was sent so far: input comes
  // after the messages sent to a thread, so two rounds with a pause.
  void Settle() const {
    Send(m_window, WM_NULL);
    Sleep(100);
    Send(m_window, WM_NULL);
  }

  // The text of a tooltip's tool, which lives in this process: asked for
  // with a buffer in the program's memory, as UI automation does.
  std::wstring ToolText(HWND tooltip, HWND toolWindow, UINT_PTR toolId) const {
    constexpr std::size_t kChars = 128;
    struct Remote {
      TOOLINFOW tool;
      wchar_t text[kChars];
    };
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(m_info.hProcess, nullptr, sizeof(Remote), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return L"(no memory in the program)";
    Remote local{};
    local.tool.cbSize = sizeof local.tool;
    local.tool.hwnd = toolWindow;
    local.tool.uId = toolId;
    local.tool.lpszText = remote->text;
    std::wstring text = L"(not read)";
    if (WriteProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr)) {
      Send(tooltip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(&remote->tool));
      if (ReadProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr)) {
        local.text[kChars - 1] = L'\0';
        text = local.text;
      }
    }
    VirtualFreeEx(m_info.hProcess, remote, 0, MEM_RELEASE);
    return text;
  }
  // The rows of a list view of the program, each its cells' texts, read
  // with a buffer in the program's memory.
  std::vector<std::vector<std::wstring>> ListRows(HWND list, int columns) const {
    constexpr std::size_t kChars = 64;
    struct Remote {
      LVITEMW item;
      wchar_t text[kChars];
    };
    std::vector<std::vector<std::wstring>> rows;
    auto* remote = static_cast<Remote*>(
        VirtualAllocEx(m_info.hProcess, nullptr, sizeof(Remote), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return rows;
    const LRESULT count = Send(list, LVM_GETITEMCOUNT);
    for (LRESULT row = 0; row < count; ++row) {
      std::vector<std::wstring> cells;
      for (int column = 0; column < columns; ++column) {
        Remote local{};
        local.item.iSubItem = column;
        local.item.pszText = remote->text;
        local.item.cchTextMax = kChars;
        std::wstring cell = L"(not read)";
        if (WriteProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr)) {
          Send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&remote->item));
          if (ReadProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr)) {
            local.text[kChars - 1] = L'\0';
            cell = local.text;
          }
        }
        cells.push_back(cell);
      }
      rows.push_back(cells);
    }
    VirtualFreeEx(m_info.hProcess, remote, 0, MEM_RELEASE);
    return rows;
  }

  // The middle of a row of a list view of the program, on the screen,
  // asked with a RECT in the program's memory; {-1, -1} when unknown.
  POINT ListRowCentre(HWND list, int row) const {
    POINT at{-1, -1};
    auto* remote = static_cast<RECT*>(
        VirtualAllocEx(m_info.hProcess, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return at;
    RECT local{LVIR_LABEL, 0, 0, 0};
    if (WriteProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr) &&
        Send(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote)) &&
        ReadProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr)) {
      at = {(local.left + local.right) / 2, (local.top + local.bottom) / 2};
      ClientToScreen(list, &at);
    }
    VirtualFreeEx(m_info.hProcess, remote, 0, MEM_RELEASE);
    return at;
  }

  // The window's tooltips: top-level windows it owns.
  std::vector<HWND> Tooltips() const {
    struct Search {
      HWND owner;
      std::vector<HWND> found;
    } search{m_window, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (GetWindow(hwnd, GW_OWNER) == s->owner && ClassName(hwnd) == TOOLTIPS_CLASSW) s->found.push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // The tooltip that has the tool of toolId on the window (the display's:
  // tool 1), asked with a buffer in the program's memory.
  HWND Tooltip(UINT_PTR toolId = 1) const {
    for (HWND tip : Tooltips()) {
      auto* remote = static_cast<TOOLINFOW*>(
          VirtualAllocEx(m_info.hProcess, nullptr, sizeof(TOOLINFOW), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      if (!remote) continue;
      TOOLINFOW local{};
      local.cbSize = sizeof local;
      local.hwnd = m_window;
      local.uId = toolId;
      const bool has = WriteProcessMemory(m_info.hProcess, remote, &local, sizeof local, nullptr) &&
                       Send(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(remote));
      VirtualFreeEx(m_info.hProcess, remote, 0, MEM_RELEASE);
      if (has) return tip;
    }
    return nullptr;
  }
  // What a tooltip of the window shows now, empty when none shows.
  std::wstring ShownTip() const {
    for (HWND tip : Tooltips())
      if (IsWindowVisible(tip)) return Text(tip);
    return {};
  }

 private:
  void Start() {
    const char* installed = std::getenv("MOVRA_EXE");
    m_path = installed && *installed ? std::wstring(installed, installed + std::strlen(installed))
                                     : WinePath(MOVRA_EXE_PATH);
    std::wstring command = L"\"" + m_path + L"\"";
    const std::wstring directory = m_directory.empty() ? std::wstring() : WinePath(m_directory.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(m_path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup, &m_info)) {
      CloseHandle(m_info.hThread);
      WaitFor([this] { return (m_window = FindProcessWindow(m_info.dwProcessId, kMainCaption)) != nullptr ||
                              !running(); });
      // Answering messages: the window's thread is in its message loop.
      if (m_window) Send(m_window, WM_NULL);
    }
  }
  void Stop() {
    if (!m_info.hProcess) return;
    if (running()) {
      if (m_window) PostMessageW(m_window, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(m_info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(m_info.hProcess, 1);
    }
    CloseHandle(m_info.hProcess);
    m_info = PROCESS_INFORMATION{};
    m_window = nullptr;
  }

  mutable std::chrono::steady_clock::time_point m_lastClick{};
  std::string m_directory;  // a Linux path; empty: the test's own
  std::wstring m_path;
  PROCESS_INFORMATION m_info{};
  HWND m_window = nullptr;
};

}  // namespace movra::test
