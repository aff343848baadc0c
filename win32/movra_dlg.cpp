// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "about_dlg.h"
#include "chart_ctrl.h"
#include "dialog_template_win32.h"
#include "port_presence.h"
#include "resource_ids.h"
#include "utf8_win32.h"

namespace movra::win32 {
namespace {

// Posted when work waits in the queue.
constexpr UINT kRunPosted = WM_APP + 1;

std::wstring Wide(std::string_view text) { return WideFromUtf8(text).value_or(std::wstring()); }

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ItemText(HWND combo, int index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::vector<std::wstring> ItemTexts(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) items.push_back(ItemText(combo, static_cast<int>(i)));
  return items;
}

// The position of the item that reads exactly text: CB_FINDSTRINGEXACT
// ignores case, and com3 is no item of a list that holds COM3.
int ExactPosition(HWND combo, const std::wstring& text) {
  const std::vector<std::wstring> items = ItemTexts(combo);
  const auto at = std::find(items.begin(), items.end(), text);
  return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

// Replaces the items; the text shown, its selection and the picked item
// stay as the operator left them.
void ReplaceItems(HWND combo, const std::vector<std::wstring>& items) {
  if (ItemTexts(combo) == items) return;
  const std::wstring shown = WindowText(combo);
  DWORD start = 0, end = 0;
  SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  const int position = ExactPosition(combo, shown);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  if (position < 0) SetWindowTextW(combo, shown.c_str());
  SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, TRUE);
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

}  // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  return RegisterChartClass(instance);
}

CMovraDlg::CMovraDlg(HINSTANCE instance, Handlers handlers)
    : m_instance(instance), m_handlers(std::move(handlers)) {
  // The icon at the system's large size; a shared icon, never destroyed.
  m_hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  if (!m_handlers.listPorts) m_handlers.listPorts = SystemPortNames;
}

CMovraDlg::~CMovraDlg() {
  std::lock_guard lock(m_postMutex);
  m_postTarget = nullptr;
  m_posted.clear();
}

INT_PTR CMovraDlg::DoModal() {
  const std::vector<DWORD> dialog = BuildDialogTemplate(kMainFrame, layout::MainDialogTemplate());
  return DialogBoxIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), nullptr, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CMovraDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CMovraDlg*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    self->OnInitDialog();
    return TRUE;  // the focus to the first tab stop, the port list
  }
  auto* self = reinterpret_cast<CMovraDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

UINT CMovraDlg::Dpi() const {
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) return getDpi(m_hwnd);
  const HDC dc = GetDC(m_hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(m_hwnd, dc);
  return static_cast<UINT>(dpi);
}

void CMovraDlg::OnInitDialog() {
  if (const HMENU menu = GetSystemMenu(m_hwnd, FALSE)) {
    wchar_t text[64] = {};
    if (LoadStringW(m_instance, kAboutStringId, text, static_cast<int>(std::size(text))) > 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, layout::IDM_ABOUTBOX, text);
    }
  }
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  const HICON small = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                    LR_SHARED));
  SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : m_hIcon));

  RefreshPorts();
  m_display.Attach(m_hwnd, control(layout::IDC_EDIT_VALUE), Dpi());
  {
    std::lock_guard lock(m_postMutex);
    m_postTarget = m_hwnd;
  }
  if (m_handlers.initialised) m_handlers.initialised(*this);
}

INT_PTR CMovraDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == layout::IDM_ABOUTBOX) {
        OnSysCommand(wParam);
        return TRUE;
      }
      return FALSE;  // move, size, minimise, maximise, close
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        RequestClose(id);
        return TRUE;
      }
      if (id == layout::IDC_COMBO_PORT && code == CBN_DROPDOWN) {
        RefreshPorts();
        return TRUE;
      }
      if ((code == BN_CLICKED || code == CBN_SELCHANGE) && m_handlers.command) {
        m_handlers.command(*this, id, code);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      RequestClose(IDCANCEL);
      return TRUE;
    case WM_PAINT:
      if (IsIconic(m_hwnd)) {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(m_hwnd, &ps);
        SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        GetClientRect(m_hwnd, &client);
        DrawIcon(dc, (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2,
                 (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
        EndPaint(m_hwnd, &ps);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_SETCURSOR:
      if (m_waitCursor) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_DPICHANGED: {
      // The dialog manager scales the dialog font and the controls; the
      // display's own font follows here.
      m_display.SetDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case kRunPosted:
      RunPosted();
      return TRUE;
    case WM_DESTROY: {
      std::lock_guard lock(m_postMutex);
      m_postTarget = nullptr;
      m_posted.clear();
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void CMovraDlg::OnSysCommand(WPARAM) { CAboutDlg(m_instance).DoModal(m_hwnd); }

void CMovraDlg::RequestClose(int result) {
  if (m_handlers.closeRequested) m_handlers.closeRequested(*this, result);
  else End(result);
}

void CMovraDlg::RefreshPorts() {
  std::vector<std::wstring> names;
  for (const std::string& name : m_handlers.listPorts()) names.push_back(Wide(name));
  // The list sorts itself (CBS_SORT): plain text order, COM10 before COM2.
  ReplaceItems(control(layout::IDC_COMBO_PORT), names);
}

std::string CMovraDlg::Text(int id) const { return Utf8FromWide(WindowText(control(id))); }

void CMovraDlg::SetText(int id, std::string_view text) { SetWindowTextW(control(id), Wide(text).c_str()); }

std::vector<std::string> CMovraDlg::Items(int id) const {
  std::vector<std::string> items;
  for (const std::wstring& item : ItemTexts(control(id))) items.push_back(Utf8FromWide(item));
  return items;
}

void CMovraDlg::SetItems(int id, const std::vector<std::string>& items) {
  std::vector<std::wstring> wide;
  for (const std::string& item : items) wide.push_back(Wide(item));
  ReplaceItems(control(id), wide);
}

int CMovraDlg::SelectedPosition(int id) const {
  const HWND combo = control(id);
  const std::wstring shown = WindowText(combo);
  const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR && ItemText(combo, static_cast<int>(index)) == shown) return static_cast<int>(index);
  return ExactPosition(combo, shown);
}

void CMovraDlg::Select(int id, int position) {
  SendMessageW(control(id), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void CMovraDlg::Enable(std::span<const int> ids, bool enabled) {
  const HWND focus = GetFocus();
  const auto within = [&](HWND c) { return focus && (focus == c || IsChild(c, focus)); };
  if (!enabled && !m_focusBeforeDisable)
    for (int id : ids)
      if (within(control(id))) m_focusBeforeDisable = focus;
  for (int id : ids) EnableWindow(control(id), enabled ? TRUE : FALSE);
  if (!enabled && m_focusBeforeDisable) {
    // No window has the focus: keys reach no control, and the dialog
    // manager does not hand the focus on to the next field.
    SetFocus(nullptr);
  } else if (enabled && m_focusBeforeDisable && IsWindowEnabled(m_focusBeforeDisable)) {
    SetFocus(std::exchange(m_focusBeforeDisable, nullptr));
  }
}

void CMovraDlg::SetWaitCursor(bool wait) {
  m_waitCursor = wait;
  POINT at{};
  GetCursorPos(&at);
  // The cursor changes now, not at the next mouse move.
  if (WindowFromPoint(at) && (WindowFromPoint(at) == m_hwnd || IsChild(m_hwnd, WindowFromPoint(at))))
    SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void CMovraDlg::ShowMessage(std::string_view text) {
  const bool wait = m_waitCursor;
  m_waitCursor = false;  // the box takes the arrow
  MessageBoxW(m_hwnd, Wide(text).c_str(), L"", MB_OK);
  m_waitCursor = wait;
}

void CMovraDlg::ShowReading(std::string_view text, const History& history) {
  m_display.ShowReading(Wide(text));
  ChartSetHistory(control(layout::IDC_CHART), history);
}

void CMovraDlg::ShowStale(bool stale, WallClock::time_point since) { m_display.ShowStale(stale, since); }

void CMovraDlg::End(int result) {
  {
    std::lock_guard lock(m_postMutex);
    m_postTarget = nullptr;
    m_posted.clear();
  }
  EndDialog(m_hwnd, result);
}

bool CMovraDlg::Post(std::function<void()> work) {
  std::lock_guard lock(m_postMutex);
  if (!m_postTarget) return false;
  const bool wake = m_posted.empty();
  m_posted.push_back(std::move(work));
  // One message wakes the window for everything queued until it runs.
  if (wake && !PostMessageW(m_postTarget, kRunPosted, 0, 0)) {
    m_posted.pop_back();
    return false;
  }
  return true;
}

void CMovraDlg::RunPosted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(m_postMutex);
      if (m_posted.empty() || !m_postTarget) return;
      work = std::move(m_posted.front());
      m_posted.pop_front();
    }
    work();
  }
}

}  // namespace movra::win32
