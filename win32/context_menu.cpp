// SPDX-License-Identifier: GPL-3.0-or-later
#include "context_menu.h"

#include <string>

namespace movra::win32 {
namespace {

// An edit action's item is the message that does it to the edit.
struct EditAction {
  UINT message;
  const wchar_t* text;
};
// Select All takes L: A is About's key, in the same menu.
constexpr EditAction kEditActions[] = {
    {WM_UNDO, L"撤消(&U)"},  {0, nullptr},           {WM_CUT, L"剪切(&T)"},   {WM_COPY, L"复制(&C)"},
    {WM_PASTE, L"粘贴(&P)"}, {WM_CLEAR, L"删除(&D)"}, {0, nullptr},           {EM_SETSEL, L"全选(&L)"},
};

bool IsEdit(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return std::wstring_view(name) == L"Edit";
}

// Which edit actions can do anything now, as the edit's own menu says.
bool ActionEnabled(HWND edit, UINT message) {
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selected = start != end;
  const bool writable = IsWindowEnabled(edit) && !(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  switch (message) {
    case WM_UNDO: return writable && SendMessageW(edit, EM_CANUNDO, 0, 0);
    case WM_CUT:
    case WM_CLEAR: return writable && selected;
    case WM_COPY: return selected;
    case WM_PASTE: return writable && IsClipboardFormatAvailable(CF_UNICODETEXT);
    case EM_SETSEL: {
      const int length = GetWindowTextLengthW(edit);
      return length > 0 && !(start == 0 && static_cast<int>(end) == length);
    }
    default: return false;
  }
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA));
  if (message == WM_CONTEXTMENU) {
    if (const HWND dialog = GetAncestor(edit, GA_ROOT)) {
      SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), lParam);
      return 0;
    }
  }
  return proc ? CallWindowProcW(proc, edit, message, wParam, lParam) : DefWindowProcW(edit, message, wParam, lParam);
}

}  // namespace

unsigned TrackContextMenu(HWND dialog, HWND target, LPARAM at, std::span<const WindowMenuItem> items) {
  const HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  const HWND edit = target && IsEdit(target) ? target : nullptr;
  if (edit) {
    for (const EditAction& action : kEditActions) {
      if (!action.text) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      AppendMenuW(menu, MF_STRING | (ActionEnabled(edit, action.message) ? MF_ENABLED : MF_GRAYED), action.message,
                  action.text);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  for (const WindowMenuItem& item : items)
    AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item.command),
                item.text.c_str());

  // From the keyboard (Shift+F10, the menu key) at the control's middle.
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == -1) {
    RECT r{};
    GetWindowRect(target ? target : dialog, &r);
    point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, dialog, nullptr));
  DestroyMenu(menu);
  if (chosen == 0) return 0;
  for (const WindowMenuItem& item : items)
    if (chosen == item.command) return chosen;
  if (edit) {
    if (chosen == EM_SETSEL) SendMessageW(edit, EM_SETSEL, 0, -1);
    else SendMessageW(edit, chosen, 0, 0);
  }
  return 0;
}

void HandContextMenusToDialog(std::span<const HWND> edits) {
  for (HWND edit : edits) {
    if (!edit || !IsEdit(edit) || GetWindowLongPtrW(edit, GWLP_USERDATA)) continue;
    SetWindowLongPtrW(edit, GWLP_USERDATA, GetWindowLongPtrW(edit, GWLP_WNDPROC));
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
  }
}

}  // namespace movra::win32
