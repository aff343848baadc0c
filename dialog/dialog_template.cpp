// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_template.h"

#include "publish_dialog.h"

namespace movra::dialog {
namespace {

using K = ControlKind;

// Combo box heights are those of the dropped-down list as old Windows drew
// it; current common controls drop up to 30 items whatever this height, and
// so does the window (DropDownBox).
constexpr ControlSpec kMain[] = {
    {IDC_COMBO_PORT, K::ComboBox, nullptr, 9, 7, 48, 30, "m_cbPort"},
    {IDC_BTN_CONNECT, K::PushButton, "连接", 62, 7, 44, 14, "btnConnect"},
    {IDC_EDIT_VALUE, K::Edit, nullptr, 9, 40, 98, 28, "m_edValue", true},
    {IDC_BTN_RECORD, K::PushButton, "记录", 278, 52, 47, 14, "m_btnRecord"},
    {IDC_COMBO_BAUD, K::ComboBox, nullptr, 9, 25, 48, 30, "m_cbBaud"},
    {IDC_COMBO_PARITY, K::ComboBox, nullptr, 62, 25, 44, 30, "m_cbParity"},
    {IDC_EDIT_ADDRESS, K::Edit, nullptr, 115, 25, 19, 12, "m_edAddress"},
    {IDC_COMBO_NEWBAUD, K::ComboBox, nullptr, 179, 17, 48, 30, "m_cbNewBaud"},
    {IDC_COMBO_NEWPARITY, K::ComboBox, nullptr, 179, 34, 48, 30, "m_cbNewParity"},
    {IDC_BTN_CHANGEPARITY, K::PushButton, "改校验位", 231, 34, 34, 12, "btnChangeParity"},
    {IDC_BTN_CHANGEBAUD, K::PushButton, "改波特率", 231, 17, 34, 12, "btnChangeBaud"},
    {IDC_EDIT_NEWADDRESS, K::Edit, nullptr, 179, 53, 48, 12, "m_edNewAddress"},
    {IDC_BTN_CHANGEADDRESS, K::PushButton, "改地址", 231, 53, 34, 12, "btnChangeAddress"},
    {-1, K::GroupBox, "修改参数", 174, 7, 100, 62, "grpChangeParameters"},
    {IDC_CHART, K::Chart, "Custom1", 7, 77, 379, 139, "m_chart", true},
    {IDC_EDIT_INTERVAL, K::Edit, nullptr, 279, 33, 45, 14, "m_edInterval"},
    {-1, K::Label, "间隔时间(ms)", 281, 17, 47, 8, "lblInterval"},
    {IDC_BTN_ZERO, K::PushButton, "清零", 114, 7, 51, 14, "btnZero"},
    {IDC_COMBO_DECIMAL, K::ComboBox, nullptr, 116, 54, 48, 30, "m_cbDecimal"},
    {-1, K::Label, "小数点", 119, 40, 24, 8, "lblDecimal"},
    {-1, K::Bitmap, nullptr, 337, 13, 56, 50, "bmp130", false, true},
    {-1, K::Label, "当前地址", 135, 27, 31, 8, "lblAddress"},
};

// Both statics carry -1, so neither can be told apart by ID. The button has 1, which is IDOK: on
// Windows a click and Enter reach the box as the same command, while Esc arrives as IDCANCEL (2)
// though no entry here has that ID. Positions must stay inside the 170 by 62 units of the header's
// size constants: the button ends at 113 + 50 = 163 and 41 + 14 = 55, 7 units short of either
// edge.
constexpr ControlSpec kAbout[] = {
    {-1, K::Icon, nullptr, 14, 14, 21, 20, "icon128"},
    {-1, K::Label, "Movra，版本 1.0", 42, 14, 114, 8, "lblVersion"},
    {1, K::PushButton, "确定", 113, 41, 50, 14, "btnOk"},
};

// The value labels stand right of their captions; every number fits its
// label at the display's six decimals ("-12345.678901" is some 52 units),
// and the list's time column a whole ISO time with its offset (29
// characters, some 122 units).
constexpr ControlSpec kGaugePanel[] = {
    {-1, K::GroupBox, "公差", 7, 7, 266, 80, "grpTolerance"},
    {-1, K::Label, "公称值", 14, 21, 28, 8, "lblNominal"},
    {IDC_GAUGE_NOMINAL, K::Edit, nullptr, 44, 19, 48, 12, "m_edNominal"},
    {-1, K::Label, "下偏差", 100, 21, 28, 8, "lblLowerTol"},
    {IDC_GAUGE_LOWER_TOL, K::Edit, nullptr, 130, 19, 48, 12, "m_edLowerTol"},
    {-1, K::Label, "上偏差", 186, 21, 28, 8, "lblUpperTol"},
    {IDC_GAUGE_UPPER_TOL, K::Edit, nullptr, 216, 19, 50, 12, "m_edUpperTol"},
    {-1, K::Label, "或 下限", 14, 37, 28, 8, "lblLower"},
    {IDC_GAUGE_LOWER, K::Edit, nullptr, 44, 35, 48, 12, "m_edLower"},
    {-1, K::Label, "上限", 100, 37, 28, 8, "lblUpper"},
    {IDC_GAUGE_UPPER, K::Edit, nullptr, 130, 35, 48, 12, "m_edUpper"},
    {IDC_GAUGE_APPLY, K::PushButton, "应用", 216, 34, 50, 14, "btnApply"},
    {IDC_GAUGE_LIMITS, K::Label, nullptr, 14, 54, 252, 8, "lblLimits"},
    {IDC_GAUGE_TOLERANCE_NOTE, K::Label, nullptr, 14, 65, 252, 16, "lblToleranceNote"},

    {-1, K::GroupBox, "统计（复位以来）", 7, 91, 266, 88, "grpStatistics"},
    {-1, K::Label, "个数", 14, 104, 34, 8, "lblCount"},
    {IDC_GAUGE_COUNT, K::Label, nullptr, 50, 104, 80, 8, "lblCountValue"},
    {-1, K::Label, "标准差", 140, 104, 34, 8, "lblSigma"},
    {IDC_GAUGE_SIGMA, K::Label, nullptr, 176, 104, 90, 8, "lblSigmaValue"},
    {-1, K::Label, "平均值", 14, 115, 34, 8, "lblMean"},
    {IDC_GAUGE_MEAN, K::Label, nullptr, 50, 115, 80, 8, "lblMeanValue"},
    {-1, K::Label, "极差", 140, 115, 34, 8, "lblRange"},
    {IDC_GAUGE_RANGE, K::Label, nullptr, 176, 115, 90, 8, "lblRangeValue"},
    {-1, K::Label, "最大值", 14, 126, 34, 8, "lblMax"},
    {IDC_GAUGE_MAX, K::Label, nullptr, 50, 126, 80, 8, "lblMaxValue"},
    {-1, K::Label, "最小值", 140, 126, 34, 8, "lblMin"},
    {IDC_GAUGE_MIN, K::Label, nullptr, 176, 126, 90, 8, "lblMinValue"},
    {-1, K::Label, "Cp", 14, 137, 34, 8, "lblCp"},
    {IDC_GAUGE_CP, K::Label, nullptr, 50, 137, 80, 8, "lblCpValue"},
    {-1, K::Label, "Cpk", 140, 137, 34, 8, "lblCpk"},
    {IDC_GAUGE_CPK, K::Label, nullptr, 176, 137, 90, 8, "lblCpkValue"},
    {-1, K::Label, "超下限", 14, 148, 34, 8, "lblBelow"},
    {IDC_GAUGE_BELOW, K::Label, nullptr, 50, 148, 80, 8, "lblBelowValue"},
    {-1, K::Label, "超上限", 140, 148, 34, 8, "lblAbove"},
    {IDC_GAUGE_ABOVE, K::Label, nullptr, 176, 148, 90, 8, "lblAboveValue"},
    {IDC_GAUGE_RESET, K::PushButton, "复位 (F5)", 216, 160, 50, 14, "btnReset"},

    {-1, K::GroupBox, "取数", 7, 185, 266, 134, "grpTaken"},
    {IDC_GAUGE_LIST, K::ListView, nullptr, 14, 198, 252, 86, "m_lvTaken"},
    {IDC_GAUGE_TAKE, K::PushButton, "取数 (F9)", 14, 289, 50, 14, "btnTake"},
    {IDC_GAUGE_SAVE, K::PushButton, "保存 CSV...", 70, 289, 58, 14, "btnSave"},
    {IDC_GAUGE_COPY, K::PushButton, "复制", 134, 289, 50, 14, "btnCopy"},
    {IDC_GAUGE_CLEAR, K::PushButton, "清空", 216, 289, 50, 14, "btnClear"},
    {IDC_GAUGE_LIST_NOTE, K::Label, nullptr, 14, 306, 252, 8, "lblListNote"},

    // The pictures right of the numbers; the report holds them and the list.
    {IDC_GAUGE_HISTOGRAM, K::Picture, nullptr, 280, 7, 303, 148, "m_histogram"},
    {IDC_GAUGE_RUN_CHART, K::Picture, nullptr, 280, 160, 303, 130, "m_runChart"},
    {IDC_GAUGE_POINT_NOTE, K::Label, nullptr, 280, 294, 246, 8, "lblPointNote"},
    {IDC_GAUGE_REPORT, K::PushButton, "保存报告...", 529, 305, 54, 14, "btnReport"},
};

// The button 取消 has an ID of its own, 1203, and 关闭 has 2 (IDCANCEL), so on Windows Esc means close
// and not merely stop. Giving 2 to the stop button would change what Esc does. The layout has
// little slack: the status text has 16 units, two lines of 8, and ends at 56 with the list
// starting at 58, so a third line needs everything below moved and kFindDialogHeight raised. The
// right edge is 205 + 50 = 255 of 262.
constexpr ControlSpec kFind[] = {
    {-1, K::Label, "端口", 7, 9, 20, 8, "lblFindPort"},
    {IDC_FIND_PORT, K::ComboBox, nullptr, 28, 7, 112, 60, "m_cbFindPort"},
    {IDC_FIND_START, K::PushButton, "开始", 146, 6, 50, 14, "btnFindStart"},
    {IDC_FIND_STOP, K::PushButton, "取消", 205, 6, 50, 14, "btnFindStop"},
    {IDC_FIND_PROGRESS, K::ProgressBar, nullptr, 7, 26, 248, 10, "m_pbFind"},
    {IDC_FIND_STATUS, K::Label, nullptr, 7, 40, 248, 16, "lblFindStatus"},
    {IDC_FIND_LIST, K::ListView, nullptr, 7, 58, 248, 84, "m_lvFound"},
    {IDC_FIND_USE, K::PushButton, "使用", 146, 149, 50, 14, "btnFindUse"},
    {IDC_FIND_CLOSE, K::PushButton, "关闭", 205, 149, 50, 14, "btnFindClose"},
};

// Each caption comes directly before its edit. Besides setting the tab order, this matters on
// Windows, where accessibility tools take an edit's name from the static just ahead of it, so a
// new field goes in as a caption and edit pair. The & in the check box's text makes O its access
// key, which another control of this panel should not reuse. The state label has 32 units, four
// lines of 8, and ends at 92 + 32 = 124 of the panel's 132; longer texts need a taller panel.
constexpr ControlSpec kPublish[] = {
    {-1, K::Label, "服务器", 7, 9, 44, 8, "lblPublishUrl"},
    {IDC_PUBLISH_URL, K::Edit, nullptr, 54, 7, 201, 12, "m_edPublishUrl"},
    {-1, K::Label, "主题前缀", 7, 25, 44, 8, "lblPublishPrefix"},
    {IDC_PUBLISH_PREFIX, K::Edit, nullptr, 54, 23, 201, 12, "m_edPublishPrefix"},
    {-1, K::Label, "CA 文件", 7, 41, 44, 8, "lblPublishCa"},
    {IDC_PUBLISH_CA, K::Edit, nullptr, 54, 39, 201, 12, "m_edPublishCa"},
    {-1, K::Label, "用户名", 7, 57, 44, 8, "lblPublishUser"},
    {IDC_PUBLISH_USER, K::Edit, nullptr, 54, 55, 80, 12, "m_edPublishUser"},
    {-1, K::Label, "密码", 140, 57, 24, 8, "lblPublishPassword"},
    {IDC_PUBLISH_PASSWORD, K::Edit, nullptr, 166, 55, 89, 12, "m_edPublishPassword"},
    {IDC_PUBLISH_ON, K::CheckBox, "发布(&O)", 54, 73, 80, 10, "m_chkPublishOn"},
    {IDC_PUBLISH_APPLY, K::PushButton, "应用", 205, 71, 50, 14, "btnPublishApply"},
    {IDC_PUBLISH_STATE, K::Label, nullptr, 7, 92, 248, 32, "lblPublishState"},
};

}  // namespace

// The arrays have internal linkage, so other source files reach them through these functions. A
// span takes its length from the array, 13 entries here, so an added control needs no count
// changed elsewhere. Arrays and string literals last as long as the program: a caller may keep the
// span or a text pointer and frees nothing. Being constexpr, they are ready even for a call made
// during static initialisation.
std::span<const ControlSpec> PublishPanelTemplate() { return kPublish; }
// Rectangles in this template may overlap on purpose: the port list spans y 7 to 37 while the baud
// list below it starts at 25, because a combo box's height counts its dropped list. A check for
// overlaps has to leave combo boxes out. Five entries share the ID -1, so a lookup by ID must skip
// that value.
std::span<const ControlSpec> MainDialogTemplate() { return kMain; }
// The list's columns are not in the span; they come from kFoundColumns. Their widths add up to 72
// + 36 + 54 + 26 + 56 = 244 units against the list's 248, so widening one means narrowing another.
std::span<const ControlSpec> FindDialogTemplate() { return kFind; }
// The caption is not part of the span either: a view takes it from kAboutDialogCaption and the
// size from the two About constants.
std::span<const ControlSpec> AboutDialogTemplate() { return kAbout; }
// kTakenColumns belongs with this template: 22 + 132 + 52 + 38 = 244 units in a list 252 wide. The
// pictures set the panel's width, 280 + 303 = 583 of 590, and the group 取数 its height, 185 + 134 =
// 319 of 326. Moving either outwards means changing kGaugePanelWidth or kGaugePanelHeight too.
std::span<const ControlSpec> GaugePanelTemplate() { return kGaugePanel; }

}  // namespace movra::dialog
