// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_panel_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "context_menu.h"
#include "dialog_template_win32.h"
#include "gauge_picture_ctrl.h"
#include "utf8_win32.h"
#include "list_view.h"
#include "window_placement.h"
#include "window_text.h"

namespace movra::win32 {
namespace {

// Runs a modeless dialog built from a template in memory, and lets the logic behind it read, set
// and show things in its window. Create makes the window, and DialogProc ties it to the object
// during WM_INITDIALOG; from then on the methods reach their controls through m_hwnd. Clicks, keys
// and the wish to close go out through m_gauge; text, rows, pictures and questions come in through
// the view's methods, converted between UTF-8 and UTF-16. The thread's message loop has to offer
// its messages to PreTranslate for the keys to work.
std::optional<std::wstring> AskSaveFileNameBox(HWND owner, const std::wstring& suggested) {
  // A path as long as Windows takes one with the \\?\ form.
  std::vector<wchar_t> path(32768, L'\0');
  std::copy_n(suggested.begin(), std::min(suggested.size(), path.size() - 1), path.begin());
  OPENFILENAMEW box{};
  box.lStructSize = sizeof box;
  box.hwndOwner = owner;
  box.lpstrFilter = L"CSV (*.csv)\0*.csv\0";
  box.lpstrFile = path.data();
  box.nMaxFile = static_cast<DWORD>(path.size());
  box.lpstrTitle = L"\u4fdd\u5b58 CSV";  // 保存 CSV
  box.lpstrDefExt = L"csv";
  // It asks before it replaces a file; the working directory stays, as
  // the records are written there.
  box.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&box)) return std::nullopt;
  return std::wstring(path.data());
}

// GetSaveFileNameW works in place: the buffer holds the suggestion going in and the chosen path
// coming out. The zero-filled vector with its last element left alone keeps the name terminated,
// so a suggestion over 32767 characters is cut. A cancel and a failure of the box both come back
// as nullopt.
std::optional<std::wstring> AskSaveReportNameBox(HWND owner, const std::wstring& suggested) {
  std::vector<wchar_t> path(32768, L'\0');
  std::copy_n(suggested.begin(), std::min(suggested.size(), path.size() - 1), path.begin());
  OPENFILENAMEW box{};
  box.lStructSize = sizeof box;
  box.hwndOwner = owner;
  box.lpstrFilter = L"HTML (*.html)\0*.html\0";
  box.lpstrFile = path.data();
  box.nMaxFile = static_cast<DWORD>(path.size());
  box.lpstrTitle = L"\u4fdd\u5b58\u62a5\u544a";  // 保存报告
  box.lpstrDefExt = L"html";
  box.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&box)) return std::nullopt;
  return std::wstring(path.data());
}

// No is the default button, so a hasty Enter does not confirm. A box that could not be shown also
// counts as no.
bool ConfirmBox(HWND owner, const std::wstring& text) {
  return MessageBoxW(owner, text.c_str(), L"", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The list is asked for at each call, so a key added to PanelKeys is caught without a change here.
bool IsPanelKey(WPARAM key) {
  const auto keys = dialog::GaugeDialog::PanelKeys();
  return std::find(keys.begin(), keys.end(), static_cast<int>(key)) != keys.end();
}

}  // namespace

GaugePanelWindow::GaugePanelWindow(HINSTANCE instance, Options options)
    : m_instance(instance), m_options(std::move(options)) {
  // After these three lines the functions can be called without a test. showMessage is left unset
  // and is tested in ShowMessage.
  if (!m_options.askSaveFileName) m_options.askSaveFileName = AskSaveFileNameBox;
  if (!m_options.confirm) m_options.confirm = ConfirmBox;
  if (!m_options.askSaveReportName) m_options.askSaveReportName = AskSaveReportNameBox;
}

GaugePanelWindow::~GaugePanelWindow() {
  // An owner destroyed first takes the panel with it, and WM_NCDESTROY has then cleared m_hwnd.
  // Otherwise DestroyWindow sends its last messages through DialogProc into this object, whose
  // members are still alive here.
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

bool GaugePanelWindow::Create(HWND owner) {
  // The dialog manager cannot create a control of an unknown class, so the picture class comes
  // first.
  if (!RegisterPictureClass(m_instance)) return false;
  const std::vector<DWORD> dialog = BuildDialogTemplate(kGaugePanelFrame, layout::GaugePanelTemplate());
  m_hwnd = CreateDialogIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), owner,
                                      DialogProc, reinterpret_cast<LPARAM>(this));
  return m_hwnd != nullptr;
}

INT_PTR CALLBACK GaugePanelWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent before this one, such as WM_SETFONT, find no pointer in DWLP_USER and get FALSE.
  // m_hwnd is set here because OnInitDialog needs it before CreateDialogIndirectParamW has
  // returned.
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<GaugePanelWindow*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    self->OnInitDialog();
    return TRUE;  // the focus to the first tab stop, the nominal value
  }
  auto* self = reinterpret_cast<GaugePanelWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    // The last message of the window: a handle kept longer could come to name another window.
    self->m_hwnd = nullptr;
    return FALSE;
  }
  return self->Handle(message, wParam, lParam);
}

void GaugePanelWindow::OnInitDialog() {
  const HWND list = control(layout::IDC_GAUGE_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  int index = 0;
  for (const layout::ListColumn& c : layout::kTakenColumns) {
    // The column's width in dialog units, in pixels of the panel's font.
    RECT units{0, 0, c.width, 0};
    // Horizontal units are quarters of the font's base width: a width of 40 at a base of 8 px
    // gives 40 * 8 / 4 = 80 px.
    MapDialogRect(m_hwnd, &units);
    std::wstring text = Wide(c.text);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = units.right;
    column.pszText = text.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    ++index;
  }
  // m_gauge is tested at each call, since the logic may be set after the window is made and
  // cleared before it goes.
  PictureOnPointer(control(layout::IDC_GAUGE_RUN_CHART), [this](std::optional<double> x) {
    if (m_gauge) m_gauge->OnRunChartPointer(x);
  });
  // The fields' context menu is the window's, with their edit actions.
  std::vector<HWND> edits;
  // Picked by kind, so a new field in the template gets the menu too.
  for (const layout::ControlSpec& c : layout::GaugePanelTemplate())
    if (c.kind == layout::ControlKind::Edit) edits.push_back(control(c.id));
  HandContextMenusToDialog(edits);
}

INT_PTR GaugePanelWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CONTEXTMENU:
      // Anywhere in the panel, and a field's handed on by the field.
      if (m_contextMenu) m_contextMenu(m_hwnd, reinterpret_cast<HWND>(wParam), lParam);
      return TRUE;
    case WM_COMMAND:
      // IsDialogMessageW sends IDCANCEL for Esc even if the template has no such button.
      if (LOWORD(wParam) == IDCANCEL) {
        OnClose();  // Esc
        return TRUE;
      }
      // Enter comes as IDOK, the apply button's ID (the default button).
      if (HIWORD(wParam) == BN_CLICKED && m_gauge) m_gauge->OnPanelButton(LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    default:
      return FALSE;
  }
}

void GaugePanelWindow::OnClose() {
  if (m_gauge) m_gauge->OnPanelClose();
  else Hide();
}

bool GaugePanelWindow::PreTranslate(MSG& msg) {
  // Messages for other windows, or while the panel is hidden, go back to the loop untouched.
  if (!m_hwnd || !IsWindowVisible(m_hwnd) || (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd))) return false;
  // With no control focused (none takes keys) a key comes as a system key.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && IsPanelKey(msg.wParam)) {
    // The key is used up even with no logic set, so the focused control does not see it.
    if (m_gauge) m_gauge->OnPanelKey(static_cast<int>(msg.wParam));
    return true;
  }
  // The release is swallowed like its press, or a control would get half a keystroke.
  if ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && IsPanelKey(msg.wParam)) return true;
  return IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

void GaugePanelWindow::Show() {
  if (!m_hwnd) return;
  // Only the first showing places the panel, so one that the user has moved comes back where it
  // was left.
  if (!m_placed) {
    // Beside the main window, on its right, as long as the screen has room.
    PlaceNextToOwner(m_hwnd, NextToOwner::Right);
    m_placed = true;
  }
  ShowWindow(m_hwnd, SW_SHOW);
  SetForegroundWindow(m_hwnd);
  SetActiveWindow(m_hwnd);
}

void GaugePanelWindow::Hide() {
  if (!m_hwnd || !IsWindowVisible(m_hwnd)) return;
  // Asked before hiding, as hiding an active window changes the activation.
  const bool active = GetActiveWindow() == m_hwnd;
  ShowWindow(m_hwnd, SW_HIDE);
  // The activation back to the main window, not to another program's.
  if (active) SetActiveWindow(GetWindow(m_hwnd, GW_OWNER));
}

std::string GaugePanelWindow::GetText(int id) { return Utf8FromWide(WindowText(control(id))); }

void GaugePanelWindow::SetText(int id, std::string_view text) { SetWindowTextW(control(id), Wide(text).c_str()); }

void GaugePanelWindow::EnableControls(std::span<const int> ids, bool enabled) {
  // Read once, before a control is disabled. The focus moves on only after the loop, so it does
  // not land on a control that the same call is about to disable.
  const HWND focus = GetFocus();
  bool focusGoes = false;
  for (int id : ids) {
    if (!enabled && focus == control(id)) focusGoes = true;
    EnableWindow(control(id), enabled ? TRUE : FALSE);
  }
  // A disabled button keeps no focus: the next control takes it.
  if (focusGoes) SendMessageW(m_hwnd, WM_NEXTDLGCTL, 0, FALSE);
}

void GaugePanelWindow::AddRow(int id, std::span<const std::string> cells) {
  AppendListRow(control(id), cells);
}

void GaugePanelWindow::ClearRows(int id) { SendMessageW(control(id), LVM_DELETEALLITEMS, 0, 0); }

std::optional<std::string> GaugePanelWindow::AskSaveFileName(std::string_view suggested) {
  const std::optional<std::wstring> path = m_options.askSaveFileName(m_hwnd, Wide(suggested));
  // An empty path counts as a cancel, whichever function gave it.
  if (!path || path->empty()) return std::nullopt;
  return Utf8FromWide(*path);
}

bool GaugePanelWindow::CopyText(std::string_view text) {
  // Converted before the clipboard is opened, so a failed allocation here cannot leave it open.
  const std::wstring wide = Wide(text);
  if (!OpenClipboard(m_hwnd)) return false;
  bool copied = false;
  // Emptying also makes the panel the clipboard's owner, which SetClipboardData needs.
  if (EmptyClipboard()) {
    // The terminator is part of the data: "abc" takes (3 + 1) * 2 = 8 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* to = GlobalLock(memory)) {
        std::memcpy(to, wide.c_str(), bytes);
        GlobalUnlock(memory);
        // The clipboard owns the memory once it has taken it.
        copied = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      // Still ours if the lock or SetClipboardData failed; freeing it after a success would pull
      // the text from under the clipboard.
      if (!copied) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return copied;
}

bool GaugePanelWindow::Confirm(std::string_view text) { return m_options.confirm(m_hwnd, Wide(text)); }

void GaugePanelWindow::ShowHistogram(const gauge::HistogramPicture& picture) {
  PictureShowHistogram(control(layout::IDC_GAUGE_HISTOGRAM), picture);
}

void GaugePanelWindow::ShowRunChart(const gauge::RunChartPicture& chart) {
  PictureShowRunChart(control(layout::IDC_GAUGE_RUN_CHART), chart);
}

std::optional<std::string> GaugePanelWindow::AskSaveReportName(std::string_view suggested) {
  const std::optional<std::wstring> path = m_options.askSaveReportName(m_hwnd, Wide(suggested));
  if (!path || path->empty()) return std::nullopt;
  return Utf8FromWide(*path);
}

void GaugePanelWindow::ShowMessage(std::string_view text) {
  if (m_options.showMessage) m_options.showMessage(m_hwnd, Wide(text));
  else MessageBoxW(m_hwnd, Wide(text).c_str(), L"", MB_OK);
}

}  // namespace movra::win32
