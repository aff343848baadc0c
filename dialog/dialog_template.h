// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace movra::dialog {

enum class ControlKind { ComboBox, PushButton, Edit, GroupBox, Label, Chart, Bitmap, Icon };

// The dialogs as templates: every front end builds its windows from these
// (Qt widgets, or an in-memory DLGTEMPLATEEX on Windows), so positions,
// sizes, texts, IDs and the tab order are the same everywhere.

// One control of a dialog template: position and size in dialog units.
struct ControlSpec {
  int id;  // -1 for a static without an ID
  ControlKind kind;
  const char* text;  // UTF-8; nullptr for none
  int x, y, w, h;
  const char* name;  // the member name, or a plain name for controls without one
  bool disabled = false;  // WS_DISABLED: the display (1002) and the chart (1005)
  bool hidden = false;
};

// The main window's caption and font, as the template gives them.
inline constexpr const char* kMainDialogCaption = "光栅接触式位移单传感器软件V1.2";
inline constexpr const char* kAboutDialogCaption = "关于 Movra";
inline constexpr const char* kDialogFontName = "MS Shell Dlg";
inline constexpr int kDialogFontPoints = 9;
// The system-menu (Linux: context-menu) item that opens the About box.
inline constexpr const char* kAboutMenuText = "关于 Movra(&A)...";

// Template 102, the main window, in template order (which is the tab order).
inline constexpr int kMainDialogWidth = 393;
inline constexpr int kMainDialogHeight = 223;
std::span<const ControlSpec> MainDialogTemplate();

// Template 100, the About box.
inline constexpr int kAboutDialogWidth = 170;
inline constexpr int kAboutDialogHeight = 62;
std::span<const ControlSpec> AboutDialogTemplate();

// Control IDs used by the handlers.
inline constexpr int IDC_EDIT_INTERVAL = 1000;
inline constexpr int IDC_EDIT_VALUE = 1002;
inline constexpr int IDC_BTN_CONNECT = 1003;
inline constexpr int IDC_COMBO_PORT = 1004;
inline constexpr int IDC_CHART = 1005;
inline constexpr int IDC_COMBO_BAUD = 1006;
inline constexpr int IDC_COMBO_PARITY = 1007;
inline constexpr int IDC_BTN_ZERO = 1008;
inline constexpr int IDC_COMBO_NEWBAUD = 1009;
inline constexpr int IDC_COMBO_DECIMAL = 1010;
inline constexpr int IDC_BTN_RECORD = 1017;
inline constexpr int IDC_EDIT_ADDRESS = 1018;
inline constexpr int IDC_COMBO_NEWPARITY = 1019;
inline constexpr int IDC_EDIT_NEWADDRESS = 1020;
inline constexpr int IDC_BTN_CHANGEPARITY = 1021;
inline constexpr int IDC_BTN_CHANGEADDRESS = 1022;
inline constexpr int IDC_BTN_CHANGEBAUD = 1023;
inline constexpr int IDM_ABOUTBOX = 0x0010;  // the About item's system command ID

}  // namespace movra::dialog
