// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_template.h"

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

constexpr ControlSpec kAbout[] = {
    {-1, K::Icon, nullptr, 14, 14, 21, 20, "icon128"},
    {-1, K::Label, "Movra，版本 1.0", 42, 14, 114, 8, "lblVersion"},
    {1, K::PushButton, "确定", 113, 41, 50, 14, "btnOk"},
};

}  // namespace

std::span<const ControlSpec> MainDialogTemplate() { return kMain; }
std::span<const ControlSpec> AboutDialogTemplate() { return kAbout; }

}  // namespace movra::dialog
