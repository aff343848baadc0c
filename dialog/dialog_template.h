// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace movra::dialog {

// ListView: a report-style list with column headers (a SysListView32 in
// LVS_REPORT on Windows), its columns given beside the template.
// ProgressBar: a bar filled from 0 to 1000 (msctls_progress32 on Windows).
// CheckBox: a box the operator ticks (BS_AUTOCHECKBOX on Windows).
// Picture: one of the gauge panel's pictures, drawn by the view from the
// numbers gauge/pictures.h works out (QCustomPlot; a window class of its
// own, GDI).
enum class ControlKind {
  ComboBox, PushButton, Edit, GroupBox, Label, Chart, Bitmap, Icon, ListView, ProgressBar, Picture, CheckBox
};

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
// The item that opens the gauge panel; after a tab, its key.
inline constexpr const char* kGaugeMenuText = "公差与统计(&G)...\tF2";
// The item that opens the find dialog, and its texts while it is greyed.
inline constexpr const char* kFindMenuText = "查找传感器(&F)...";
inline constexpr const char* kFindMenuConnectedText = "查找传感器(&F)...（已连接时不可用）";
inline constexpr const char* kFindMenuBusyText = "查找传感器(&F)...（命令进行中）";
// The item that opens the publishing panel.
inline constexpr const char* kPublishMenuText = "发布(&P)...";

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
inline constexpr int IDM_GAUGEPANEL = 0x0020;  // the gauge panel's: commands 32 to 47
inline constexpr int IDM_FINDSENSOR = 0x0030;  // the find dialog's: commands 48 to 63
inline constexpr int IDM_PUBLISH = 0x0040;     // the publishing panel's: commands 64 to 79

// The window's menu (Windows: the system menu, after a separator; Linux: the
// context menu), in this order.
struct MenuItem {
  int command;       // a system command ID: its low four bits are the system's
  const char* text;  // UTF-8, & before the access key
};
inline constexpr MenuItem kWindowMenu[] = {
    {IDM_ABOUTBOX, kAboutMenuText}, {IDM_GAUGEPANEL, kGaugeMenuText}, {IDM_PUBLISH, kPublishMenuText},
    {IDM_FINDSENSOR, kFindMenuText}};

// The keys the dialogs take beside those of the dialog manager, as Windows'
// virtual-key codes (VK_F2 ...); the Qt window maps them onto Qt::Key_F2 ...
inline constexpr int kKeyF2 = 0x71;  // opens the gauge panel
inline constexpr int kKeyF5 = 0x74;  // the panel's reset
inline constexpr int kKeyF9 = 0x78;  // takes the current reading (a foot pedal can send it)

// The gauge panel: a modeless window of the main dialog, its own template.
inline constexpr const char* kGaugePanelCaption = "公差与统计";
inline constexpr int kGaugePanelWidth = 590;
inline constexpr int kGaugePanelHeight = 326;
std::span<const ControlSpec> GaugePanelTemplate();

// The panel's controls. Apply is IDOK, the panel's default button, so that
// Enter in a field applies; Esc (IDCANCEL) and the close box hide the panel.
inline constexpr int IDC_GAUGE_APPLY = 1;
inline constexpr int IDC_GAUGE_NOMINAL = 1101;
inline constexpr int IDC_GAUGE_LOWER_TOL = 1102;
inline constexpr int IDC_GAUGE_UPPER_TOL = 1103;
inline constexpr int IDC_GAUGE_LOWER = 1104;
inline constexpr int IDC_GAUGE_UPPER = 1105;
inline constexpr int IDC_GAUGE_LIMITS = 1106;           // label: the limits in force
inline constexpr int IDC_GAUGE_TOLERANCE_NOTE = 1107;   // label: what is wrong with the fields
inline constexpr int IDC_GAUGE_COUNT = 1110;            // labels: the statistics' values
inline constexpr int IDC_GAUGE_SIGMA = 1111;
inline constexpr int IDC_GAUGE_MEAN = 1112;
inline constexpr int IDC_GAUGE_RANGE = 1113;
inline constexpr int IDC_GAUGE_MAX = 1114;
inline constexpr int IDC_GAUGE_MIN = 1115;
inline constexpr int IDC_GAUGE_CP = 1116;
inline constexpr int IDC_GAUGE_CPK = 1117;
inline constexpr int IDC_GAUGE_BELOW = 1118;
inline constexpr int IDC_GAUGE_ABOVE = 1119;
inline constexpr int IDC_GAUGE_RESET = 1120;
inline constexpr int IDC_GAUGE_LIST = 1121;             // the taken readings
inline constexpr int IDC_GAUGE_TAKE = 1122;
inline constexpr int IDC_GAUGE_SAVE = 1123;
inline constexpr int IDC_GAUGE_COPY = 1124;
inline constexpr int IDC_GAUGE_CLEAR = 1125;
inline constexpr int IDC_GAUGE_LIST_NOTE = 1126;        // label: what the last save or copy did
inline constexpr int IDC_GAUGE_REPORT = 1127;           // 保存报告...: the report file
inline constexpr int IDC_GAUGE_HISTOGRAM = 1130;        // picture: the readings since the reset
inline constexpr int IDC_GAUGE_RUN_CHART = 1131;        // picture: the taken readings in order
inline constexpr int IDC_GAUGE_POINT_NOTE = 1132;       // label: the taken reading under the pointer

// The find dialog: modal over the main window, its own template.
inline constexpr const char* kFindDialogCaption = "查找传感器";
inline constexpr int kFindDialogWidth = 262;
inline constexpr int kFindDialogHeight = 170;
std::span<const ControlSpec> FindDialogTemplate();

// Its controls. Close is IDCANCEL: Esc and the close box close it too, a
// scan under way cancelled first.
inline constexpr int IDC_FIND_CLOSE = 2;
inline constexpr int IDC_FIND_PORT = 1201;      // the port to scan, or kFindAllPorts
inline constexpr int IDC_FIND_START = 1202;
inline constexpr int IDC_FIND_STOP = 1203;      // cancels the scan under way
inline constexpr int IDC_FIND_PROGRESS = 1204;
inline constexpr int IDC_FIND_STATUS = 1205;    // label: what is tried and the time left, or the outcome
inline constexpr int IDC_FIND_LIST = 1206;      // the sensors found
inline constexpr int IDC_FIND_USE = 1207;       // the picked sensor into the connect controls
inline constexpr const char* kFindAllPorts = "所有端口";

// The publishing panel: a modeless window of the main dialog, its own
// template; its controls are publish_dialog.h's. Apply is also Enter in a
// field; Esc and the close box hide the panel, publishing going on.
inline constexpr const char* kPublishPanelCaption = "发布";
inline constexpr int kPublishPanelWidth = 262;
inline constexpr int kPublishPanelHeight = 132;
std::span<const ControlSpec> PublishPanelTemplate();

// The columns of the taken readings' list, in dialog units.
struct ListColumn {
  const char* text;
  int width;
};
inline constexpr ListColumn kTakenColumns[] = {{"序号", 22}, {"时间", 132}, {"值", 52}, {"判定", 38}};
// The sensors found.
inline constexpr ListColumn kFoundColumns[] = {{"端口", 72}, {"波特率", 36}, {"校验位", 54}, {"地址", 26}, {"读数", 56}};

}  // namespace movra::dialog
