// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_template_win32.h"

#include <commctrl.h>

#include <cstring>
#include <string_view>

#include "resource_ids.h"
#include "utf8_win32.h"

namespace movra::win32 {
namespace {

using layout::ControlKind;

// The predefined classes by their atoms in a template.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kComboBoxAtom = 0x0085;
constexpr const wchar_t* kChartClass = L"ChartCtrl";
constexpr const wchar_t* kListViewClass = L"SysListView32";  // comctl32's WC_LISTVIEW
constexpr const wchar_t* kProgressClass = L"msctls_progress32";  // comctl32's PROGRESS_CLASS
constexpr const wchar_t* kPictureClass = L"MovraPicture";  // gauge_picture_ctrl.h

constexpr WORD kFontPoints = 9;
constexpr const wchar_t* kFontFace = L"MS Shell Dlg";

// Words appended to a DWORD vector, with the alignment the template needs.
class TemplateWriter {
 public:
  void Word(WORD w) { m_words.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(std::wstring_view text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  void Ordinal(WORD ordinal) {
    Word(0xFFFF);
    Word(ordinal);
  }
  void AlignDword() {
    if (m_words.size() % 2) Word(0);
  }
  std::size_t size() const { return m_words.size(); }
  void Patch(std::size_t at, WORD w) { m_words[at] = w; }

  std::vector<DWORD> Take() {
    AlignDword();
    std::vector<DWORD> out(m_words.size() / 2);
    std::memcpy(out.data(), m_words.data(), m_words.size() * sizeof(WORD));
    return out;
  }

 private:
  std::vector<WORD> m_words;
};

}  // namespace

DWORD ControlStyle(const DialogFrame& frame, const layout::ControlSpec& c) {
  DWORD style = WS_CHILD;
  switch (c.kind) {
    case ControlKind::ComboBox:
      // A list with an edit field, so that the operator may also type, and
      // type past the field's width (a port's path): without
      // CBS_AUTOHSCROLL the field takes no character that would not fit.
      style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
      if (c.id == layout::IDC_COMBO_PORT) style |= CBS_SORT;
      break;
    case ControlKind::PushButton:
      // No button of the main window is a default one, so that Enter in a
      // field is the OK command; the About box's OK is.
      style |= (c.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
      break;
    case ControlKind::Edit:
      style |= WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
      break;
    case ControlKind::CheckBox:
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case ControlKind::GroupBox:
      style |= BS_GROUPBOX;
      break;
    case ControlKind::Label:
      style |= SS_LEFT | WS_GROUP | (frame.noPrefixLabels ? SS_NOPREFIX : 0);
      break;
    case ControlKind::Chart:
      style |= WS_TABSTOP;
      break;
    case ControlKind::Bitmap:
      style |= SS_BITMAP;
      break;
    case ControlKind::Icon:
      style |= SS_ICON;
      break;
    case ControlKind::ListView:
      // Rows with column headers, one selected at a time, in the order taken.
      style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
      break;
    case ControlKind::ProgressBar:
      style |= WS_BORDER;
      break;
    case ControlKind::Picture:
      break;  // no tab stop: it takes no keys
  }
  if (c.disabled) style |= WS_DISABLED;
  if (!c.hidden) style |= WS_VISIBLE;
  return style;
}

std::vector<DWORD> BuildDialogTemplate(const DialogFrame& frame, std::span<const layout::ControlSpec> controls) {
  TemplateWriter t;
  t.Word(1);       // dlgVer
  t.Word(0xFFFF);  // signature: the extended template
  t.Dword(0);      // helpID
  t.Dword(frame.exStyle);
  t.Dword(frame.style);
  t.Word(static_cast<WORD>(controls.size()));
  t.Word(0);  // x, y: (0, 0); no centring style
  t.Word(0);
  t.Word(static_cast<WORD>(frame.width));
  t.Word(static_cast<WORD>(frame.height));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(WideFromUtf8(frame.caption).value_or(std::wstring()));
  t.Word(kFontPoints);
  t.Word(FW_NORMAL);
  t.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, then the character set
  t.Text(kFontFace);

  for (const layout::ControlSpec& c : controls) {
    t.AlignDword();
    t.Dword(0);  // helpID
    t.Dword(0);  // exStyle
    t.Dword(ControlStyle(frame, c));
    t.Word(static_cast<WORD>(c.x));
    t.Word(static_cast<WORD>(c.y));
    t.Word(static_cast<WORD>(c.w));
    t.Word(static_cast<WORD>(c.h));
    t.Dword(static_cast<DWORD>(c.id));  // -1 stays -1
    switch (c.kind) {
      case ControlKind::ComboBox:
        t.Ordinal(kComboBoxAtom);
        break;
      case ControlKind::PushButton:
      case ControlKind::CheckBox:
      case ControlKind::GroupBox:
        t.Ordinal(kButtonAtom);
        break;
      case ControlKind::Edit:
        t.Ordinal(kEditAtom);
        break;
      case ControlKind::Label:
      case ControlKind::Bitmap:
      case ControlKind::Icon:
        t.Ordinal(kStaticAtom);
        break;
      case ControlKind::Chart:
        t.Text(kChartClass);
        break;
      case ControlKind::ListView:
        t.Text(kListViewClass);
        break;
      case ControlKind::ProgressBar:
        t.Text(kProgressClass);
        break;
      case ControlKind::Picture:
        t.Text(kPictureClass);
        break;
    }
    // An image static names its resource by number.
    if (c.kind == ControlKind::Bitmap) t.Ordinal(kBitmapId);
    else if (c.kind == ControlKind::Icon) t.Ordinal(kIconId);
    else t.Text(c.text ? WideFromUtf8(c.text).value_or(std::wstring()) : std::wstring());
    t.Word(0);  // no creation data
  }
  return t.Take();
}

}  // namespace movra::win32
