// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "about_dlg.h"
#include "chart_ctrl.h"
#include "context_menu.h"
#include "dialog_template_win32.h"
#include "port_presence.h"
#include "resource_ids.h"
#include "utf8_win32.h"
#include "window_text.h"
#if MOVRA_WINDOW_PUBLISHING
#include "window_publishing.h"
#else
namespace movra::publish {
// A window built without libmosquitto publishes nothing: it has none.
class WindowPublisher {};
}  // namespace movra::publish
#endif

namespace movra::win32 {
namespace {

constexpr UINT_PTR kPublishingTimer = 1;  // the publishing state line's

using dialog::MainDialog;

// Posted when work waits in the queue.
constexpr UINT kRunPosted = WM_APP + 1;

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

// Replaces the items and selects items[selected] (-1: none); the text
// shown and its selected characters stay as the operator left them. The
// port list sorts itself too (CBS_SORT).
void ReplaceItems(HWND combo, const std::vector<std::wstring>& items, int selected) {
  const std::wstring shown = WindowText(combo);
  DWORD start = 0, end = 0;
  SendMessageW(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The selected item marked by its data, as later items sorted in before
  // it move it on.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i].c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<int>(i) == selected);
  }
  LRESULT position = -1;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count && position < 0; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 1) position = i;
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

MovraWindow::MovraWindow(HINSTANCE instance) : MovraWindow(instance, Options{}) {}

MovraWindow::MovraWindow(HINSTANCE instance, Options options)
    : m_instance(instance), m_options(std::move(options)), m_settings(m_options.settingsKey) {
  // The icon at the system's large size; a shared icon, never destroyed.
  m_icon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  if (!m_options.listPorts) m_options.listPorts = SystemPortNames;
}

MovraWindow::~MovraWindow() {
  // The stop sequence, if the window ended by another way than End; calls
  // posted from now on are dropped.
  {
    std::lock_guard lock(m_postMutex);
    m_postTarget = nullptr;
    m_posted.clear();
  }
#if MOVRA_WINDOW_PUBLISHING
  // Publishing ends while the gauge it reads its statistics from lives.
  if (m_publisher) m_publisher->Stop();
#endif
  m_dialog.reset();
  // What is queued drains while the broker answers, then "offline".
  m_publishDialog.reset();
  m_publisher.reset();
}

INT_PTR MovraWindow::DoModal() {
  const std::vector<DWORD> dialog = BuildDialogTemplate(kMainFrame, layout::MainDialogTemplate());
  // A window of no owner, so nothing to disable: the dialog manager's
  // modal loop written out, for the keys of both windows (a modal loop
  // gives a modeless one, the panel, none) without a message hook, which
  // under wine costs three wineserver requests a message.
  m_ended = false;
  if (!CreateDialogIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), nullptr, DialogProc,
                                  reinterpret_cast<LPARAM>(this)))
    return -1;
  MSG msg{};
  while (!m_ended) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop around this one
      break;
    }
    if (TranslateDialogMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!m_ended && m_dialog) m_dialog->OnClose(MainDialog::kCancel);  // WM_QUIT: the stop sequence
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return m_result;
}

INT_PTR CALLBACK MovraWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<MovraWindow*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    self->OnInitDialog();
    return TRUE;  // the focus to the first tab stop, the port list
  }
  auto* self = reinterpret_cast<MovraWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return self && self->m_dialog ? self->Handle(message, wParam, lParam) : FALSE;
}

UINT MovraWindow::Dpi() const {
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) return getDpi(m_hwnd);
  const HDC dc = GetDC(m_hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(m_hwnd, dc);
  return static_cast<UINT>(dpi);
}

void MovraWindow::OnInitDialog() {
  if (const HMENU menu = GetSystemMenu(m_hwnd, FALSE)) {
    wchar_t text[64] = {};
    if (LoadStringW(m_instance, kAboutStringId, text, static_cast<int>(std::size(text))) > 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, layout::IDM_ABOUTBOX, text);
    }
    // The rest of the window's menu after About, whose text is string 101.
    for (const layout::MenuItem& item : layout::kWindowMenu)
      if (item.command != layout::IDM_ABOUTBOX)
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.command), Wide(item.text).c_str());
  }
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  const HICON small = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                    LR_SHARED));
  SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : m_icon));

  m_display.Attach(m_hwnd, control(layout::IDC_EDIT_VALUE), Dpi());
  m_chart = control(layout::IDC_CHART);
  {
    std::lock_guard lock(m_postMutex);
    m_postTarget = m_hwnd;
  }
  if (!m_options.gaugePanel.showMessage)
    m_options.gaugePanel.showMessage = [this](HWND owner, const std::wstring& text) { Box(owner, text); };
  m_panel = std::make_unique<GaugePanelWindow>(m_instance, m_options.gaugePanel);
  const bool panel = m_panel->Create(m_hwnd);
  m_find = std::make_unique<FindSensorWindow>(m_instance);
  const bool find = m_find->Create(m_hwnd);
#if MOVRA_WINDOW_PUBLISHING
  m_publisher = std::make_unique<publish::WindowPublisher>();
  m_publishPanel = std::make_unique<PublishWindow>(m_instance);
  if (m_publishPanel->Create(m_hwnd)) {
    const std::string password =
        m_options.passwordFile.empty() ? publish::WindowPasswordPath() : m_options.passwordFile;
    m_publishDialog = std::make_unique<dialog::PublishDialog>(
        *m_publishPanel, publish::WindowPublishingOptions(*m_publisher, &m_settings, password));
    m_publishPanel->SetDialog(m_publishDialog.get());
  } else {
    m_publishPanel.reset();
  }
#endif
  MainDialog::Options logic;
  logic.publishing = m_publisher.get();
  if (m_publishPanel) logic.openPublishing = [this] { m_publishPanel->Open(); };
  logic.listPorts = m_options.listPorts;
  logic.engine = m_options.engine;
  logic.gaugePanel = panel ? m_panel.get() : nullptr;
  logic.settings = &m_settings;
  logic.findView = find ? m_find.get() : nullptr;
  m_dialog = std::make_unique<MainDialog>(static_cast<dialog::IDialogView&>(*this), std::move(logic));
  m_panel->SetDialog(&m_dialog->gauge());
  m_panel->SetContextMenu([this](HWND dialog, HWND target, LPARAM at) { ShowContextMenu(dialog, target, at); });
  m_find->SetDialog(m_dialog->find());
  m_dialog->OnInitDialog();
#if MOVRA_WINDOW_PUBLISHING
  if (m_publishDialog) {
    m_publisher->SetGauge(&m_dialog->gauge().gauge());
    m_publisher->SetRecording([engine = &m_dialog->engine()] { return engine->recording(); });
    m_publishDialog->OnInitDialog();
    ShowPublishingState();
    // The state as often as an operator looks; reading it takes a few locks.
    SetTimer(m_hwnd, kPublishingTimer, 250, nullptr);
  }
#endif
  std::vector<int> fields;  // every list and edit that takes input
  std::vector<HWND> edits;  // their edit fields
  for (const layout::ControlSpec& c : layout::MainDialogTemplate())
    if ((c.kind == layout::ControlKind::ComboBox || c.kind == layout::ControlKind::Edit) && !c.disabled) {
      fields.push_back(c.id);
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      edits.push_back(GetComboBoxInfo(control(c.id), &info) ? info.hwndItem : control(c.id));
    }
  HandContextMenusToDialog(edits);
  m_cutTexts.Attach(m_hwnd, fields);
  if (m_options.initialised) m_options.initialised(*this);
}

INT_PTR MovraWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      for (const layout::MenuItem& item : layout::kWindowMenu)
        if ((wParam & 0xFFF0) == static_cast<WPARAM>(item.command)) {
          m_dialog->OnSysCommand(static_cast<unsigned>(wParam));
          return TRUE;
        }
      return FALSE;  // move, size, minimise, maximise, close
    case WM_INITMENUPOPUP:
      if (HIWORD(lParam)) UpdateSystemMenu(reinterpret_cast<HMENU>(wParam));  // the system menu
      return FALSE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      // The close box, Alt+F4 (SC_CLOSE), or a close from outside.
      m_dialog->OnClose(MainDialog::kCancel);
      return TRUE;
    case WM_PAINT:
      if (IsIconic(m_hwnd)) {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(m_hwnd, &ps);
        SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        GetClientRect(m_hwnd, &client);
        DrawIcon(dc, (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2,
                 (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, m_icon);
        EndPaint(m_hwnd, &ps);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_icon);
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
    case WM_CONTEXTMENU:
      // Anywhere in the window (over a disabled control the dialog's own),
      // and an edit's handed on by the edit.
      // During a command no edit action: the window's items only.
      ShowContextMenu(m_hwnd, m_dialog->commandRunning() ? m_hwnd : reinterpret_cast<HWND>(wParam), lParam);
      return TRUE;
    case WM_NOTIFY:
      return m_cutTexts.OnNotify(*reinterpret_cast<NMHDR*>(lParam)) ? TRUE : FALSE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      m_display.RelayMouse(m_hwnd, message, wParam, lParam);
      return FALSE;
    case WM_TIMER:
      if (wParam != kPublishingTimer) return FALSE;
      ShowPublishingState();
      return TRUE;
    case WM_DESTROY: {
      KillTimer(m_hwnd, kPublishingTimer);
      if (m_publishPanel) m_publishPanel->SetDialog(nullptr);
      m_panel->SetDialog(nullptr);
      m_find->SetDialog(nullptr);
      std::lock_guard lock(m_postMutex);
      m_postTarget = nullptr;
      m_posted.clear();
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void MovraWindow::ShowPublishingState() {
#if MOVRA_WINDOW_PUBLISHING
  if (!m_publishDialog) return;
  const dialog::PublishingStatus status = publish::StatusOf(m_publisher->state());
  m_publishDialog->ShowStatus(status);
  m_display.ShowPublishing(status.on ? Wide(dialog::PublishingStateLine(status)) : std::wstring());
#endif
}

bool MovraWindow::TranslateDialogMessage(MSG& msg) {
  if (!msg.hwnd || !m_hwnd) return false;
  if (m_panel && m_panel->PreTranslate(msg)) return true;
  if (m_publishPanel && m_publishPanel->PreTranslate(msg)) return true;
  if (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd)) return false;  // a box's, or another window's
  if (m_dialog) {
    const auto keys = MainDialog::Keys();
    const bool ours = std::find(keys.begin(), keys.end(), static_cast<int>(msg.wParam)) != keys.end();
    // With no control focused (during a command) a key comes as a system key.
    if (ours && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
      m_dialog->OnKey(static_cast<int>(msg.wParam));
      return true;
    }
    if (ours && (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)) return true;
    // During a command keys reach no control, also one the operator
    // clicks into meanwhile (the interval stays enabled). System keys
    // (Alt+F4, Shift+F10) still reach the window.
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR ||
                     msg.message == WM_DEADCHAR;
    if (key && msg.hwnd != m_hwnd && m_dialog->commandRunning()) return true;
  }
  return IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

void MovraWindow::UpdateSystemMenu(HMENU menu) {
  for (const layout::MenuItem& item : layout::kWindowMenu) {
    if (item.command == layout::IDM_ABOUTBOX) continue;  // string 101's text, always there
    // Greyed where it cannot be used now, and its text says why.
    const MainDialog::MenuItemState state = m_dialog->MenuState(item);
    const std::wstring text = Wide(state.text);
    ModifyMenuW(menu, static_cast<UINT>(item.command), MF_BYCOMMAND | MF_STRING | (state.enabled ? MF_ENABLED : MF_GRAYED),
                static_cast<UINT_PTR>(item.command), text.c_str());
  }
}

void MovraWindow::ShowContextMenu(HWND dialog, HWND target, LPARAM at) {
  if (!m_dialog) return;
  std::vector<WindowMenuItem> items;
  for (const layout::MenuItem& item : layout::kWindowMenu) {
    // Greyed where it cannot be used now, and its text says why.
    const MainDialog::MenuItemState state = m_dialog->MenuState(item);
    items.push_back({static_cast<unsigned>(item.command), Wide(state.text), state.enabled});
  }
  if (const unsigned command = TrackContextMenu(dialog, target, at, items)) m_dialog->OnSysCommand(command);
}

void MovraWindow::OnCommand(int id, int code) {
  // The dialog manager's commands: Enter where no push button has the
  // focus (no button of the window is a default one), and Esc.
  if (id == IDOK) return m_dialog->OnOk();
  if (id == IDCANCEL) return m_dialog->OnCancel();
  switch (code) {
    case BN_CLICKED: return m_dialog->OnButton(id);
    case CBN_SELCHANGE: {
      // The operator's pick (CB_SETCURSEL sends none): the item selected,
      // while the field still shows the one before.
      const LRESULT picked = SendMessageW(control(id), CB_GETCURSEL, 0, 0);
      return m_dialog->OnSelectionPicked(id, picked == CB_ERR ? -1 : static_cast<int>(picked));
    }
    case CBN_DROPDOWN: return m_dialog->OnDropDown(id);
    case EN_CHANGE: return m_dialog->OnTextChanged(id);
    default: return;
  }
}

std::string MovraWindow::GetText(int id) { return Utf8FromWide(WindowText(control(id))); }

void MovraWindow::SetText(int id, std::string_view text) { SetWindowTextW(control(id), Wide(text).c_str()); }

std::vector<std::string> MovraWindow::Items(int id) const {
  std::vector<std::string> items;
  for (const std::wstring& item : ItemTexts(control(id))) items.push_back(Utf8FromWide(item));
  return items;
}

void MovraWindow::SetItems(int id, std::span<const std::string> items, int selected) {
  std::vector<std::wstring> wide;
  for (const std::string& item : items) wide.push_back(Wide(item));
  ReplaceItems(control(id), wide, selected);
  CutTexts::FitDroppedWidth(control(id));
}

void MovraWindow::SetSelection(int id, int position) {
  SendMessageW(control(id), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void MovraWindow::EnableControls(std::span<const int> ids, bool enabled) {
  for (int id : ids) EnableWindow(control(id), enabled ? TRUE : FALSE);
}

int MovraWindow::FocusedControl() {
  // A list's focus is in its edit field, a child of the list; a box's is
  // in a window the main one owns, no child of it.
  const HWND focus = GetFocus();
  if (!focus || !IsChild(m_hwnd, focus)) return -1;
  HWND control = focus;
  while (GetAncestor(control, GA_PARENT) != m_hwnd) control = GetAncestor(control, GA_PARENT);
  return GetDlgCtrlID(control);
}

void MovraWindow::FocusControl(int id) {
  if (id == -1) {
    // No window has the focus: keys reach no control, and the dialog
    // manager does not hand the focus on to the next field.
    SetFocus(nullptr);
    return;
  }
  const HWND c = control(id);
  if (c && IsWindowEnabled(c)) SetFocus(c);
}

void MovraWindow::SetReadOnly(std::span<const int> ids, bool readOnly) {
  for (int id : ids) SendMessageW(control(id), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void MovraWindow::SetWaitCursor(bool wait) {
  m_waitCursor = wait;
  POINT at{};
  GetCursorPos(&at);
  // The cursor changes now, not at the next mouse move.
  const HWND under = WindowFromPoint(at);
  if (under && (under == m_hwnd || IsChild(m_hwnd, under)))
    SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void MovraWindow::ShowMessage(std::string_view text) { Box(m_hwnd, Wide(text)); }

void MovraWindow::Box(HWND owner, const std::wstring& text) {
  MessageBoxW(owner, text.c_str(), L"", MB_OK);
  Rewake();
}

void MovraWindow::ShowAbout() {
  AboutWindow(m_instance).DoModal(m_hwnd);
  Rewake();
}

void MovraWindow::Rewake() {
  // A box's loop drops the message it takes after the box has ended (a
  // click sent from another program ends it while the message waits): the
  // window is woken again for what is queued.
  std::lock_guard lock(m_postMutex);
  m_wakePosted = !m_posted.empty() && m_postTarget && PostMessageW(m_postTarget, kRunPosted, 0, 0);
}

void MovraWindow::ShowReading(const dialog::ShownReading& reading) {
  m_display.ShowReading(Wide(reading.text));
  ChartSetHistory(m_chart, reading.history);
}

void MovraWindow::ShowMark(const dialog::DisplayMark& mark) { m_display.ShowMark(mark.judgement, Wide(mark.note)); }

void MovraWindow::Beep() { MessageBeep(MB_OK); }

void MovraWindow::End(int result) {
  {
    std::lock_guard lock(m_postMutex);
    m_postTarget = nullptr;
    m_posted.clear();
  }
  // A box still open (a close from outside while it shows) goes with the
  // window: message boxes, the About box and the panel's question and save
  // dialog are dialogs of this thread that the window or the panel owns.
  struct Owners {
    HWND main, panel;
  } owners{m_hwnd, m_panel ? m_panel->hwnd() : nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        const auto* o = reinterpret_cast<const Owners*>(data);
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
        const HWND owner = GetWindow(hwnd, GW_OWNER);
        if (hwnd != o->panel && (owner == o->main || (o->panel && owner == o->panel)) &&
            std::wstring_view(name) == L"#32770")
          EndDialog(hwnd, IDCANCEL);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&owners));
  m_result = result;
  m_ended = true;
  PostMessageW(m_hwnd, WM_NULL, 0, 0);  // the loop sees the end now, not at the next message
}

bool MovraWindow::PostWork(std::function<void()> work) {
  std::lock_guard lock(m_postMutex);
  if (!m_postTarget) return false;
  m_posted.push_back(std::move(work));
  // One message wakes the window for everything queued until it runs.
  if (!m_wakePosted) {
    if (!PostMessageW(m_postTarget, kRunPosted, 0, 0)) {
      m_posted.pop_back();
      return false;
    }
    m_wakePosted = true;
  }
  return true;
}

void MovraWindow::RunPosted() {
  {
    std::lock_guard lock(m_postMutex);
    m_wakePosted = false;
  }
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(m_postMutex);
      if (m_posted.empty() || !m_postTarget) return;
      work = std::move(m_posted.front());
      m_posted.pop_front();
      // A call may run a nested loop (a message box): the calls behind it
      // run there, in their order, not once the box is closed.
      if (!m_posted.empty() && !m_wakePosted && PostMessageW(m_postTarget, kRunPosted, 0, 0)) m_wakePosted = true;
    }
    work();
  }
}

}  // namespace movra::win32
