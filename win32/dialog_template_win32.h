// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "dialog_layout.h"

namespace movra::win32 {

// What a template holds besides its controls.
struct DialogFrame {
  const char* caption;  // UTF-8
  DWORD style;
  DWORD exStyle;
  int width, height;  // dialog units
  bool noPrefixLabels;  // labels show '&' as it stands (SS_NOPREFIX)
};

// Template 102: resizable, a taskbar button of its own, placed at (0, 0).
inline constexpr DialogFrame kMainFrame{
    layout::kMainDialogCaption,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT |
        DS_FIXEDSYS,
    WS_EX_APPWINDOW, layout::kMainDialogWidth, layout::kMainDialogHeight, false};

// Template 100, the About box.
inline constexpr DialogFrame kAboutFrame{layout::kAboutDialogCaption,
                                         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT |
                                             DS_FIXEDSYS,
                                         0, layout::kAboutDialogWidth, layout::kAboutDialogHeight, true};

// The gauge panel: modeless, hidden until it is opened, placed beside the
// main window when it first shows.
inline constexpr DialogFrame kGaugePanelFrame{layout::kGaugePanelCaption,
                                              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 0,
                                              layout::kGaugePanelWidth, layout::kGaugePanelHeight, true};

// The publishing panel: modeless, hidden until it is opened.
inline constexpr DialogFrame kPublishPanelFrame{layout::kPublishPanelCaption,
                                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, 0,
                                                layout::kPublishPanelWidth, layout::kPublishPanelHeight, true};

// The find dialog: modal over the main window, hidden until it runs.
inline constexpr DialogFrame kFindFrame{layout::kFindDialogCaption,
                                        DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS,
                                        0, layout::kFindDialogWidth, layout::kFindDialogHeight, true};

// The window class and style a control of the table is created with.
DWORD ControlStyle(const DialogFrame& frame, const layout::ControlSpec& control);

// An in-memory DLGTEMPLATEEX for DialogBoxIndirectParamW: "MS Shell Dlg"
// 9 pt, the controls in table order (their z-order and tab order). DWORDs,
// as the template and each of its items start on a DWORD boundary.
std::vector<DWORD> BuildDialogTemplate(const DialogFrame& frame, std::span<const layout::ControlSpec> controls);

}  // namespace movra::win32
