// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe. Until the dialog layer drives the window, it shows the
// start-up contents and ends on Esc, Enter or the close box.
#include <windows.h>

#include "dialog_layout.h"
#include "movra_dlg.h"

namespace {

using namespace movra::win32;

void ShowStartUpContents(CMovraDlg& dlg) {
  for (int id : {layout::IDC_COMBO_BAUD, layout::IDC_COMBO_NEWBAUD}) {
    dlg.SetItems(id, {"9600", "19200", "38400"});
    dlg.Select(id, 2);
  }
  for (int id : {layout::IDC_COMBO_PARITY, layout::IDC_COMBO_NEWPARITY}) {
    dlg.SetItems(id, {"None,2停止位", "Odd,1停止位", "Even,1停止位"});
    dlg.Select(id, 0);
  }
  dlg.SetText(layout::IDC_EDIT_ADDRESS, "1");
  dlg.SetText(layout::IDC_EDIT_NEWADDRESS, "1");
  dlg.SetText(layout::IDC_EDIT_INTERVAL, "50");
  dlg.SetItems(layout::IDC_COMBO_DECIMAL, {"千分", "万分"});
  dlg.Select(layout::IDC_COMBO_DECIMAL, 0);
  if (!dlg.Items(layout::IDC_COMBO_PORT).empty()) dlg.Select(layout::IDC_COMBO_PORT, 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RegisterWindowClasses(instance);
  CMovraDlg::Handlers handlers;
  handlers.initialised = ShowStartUpContents;
  CMovraDlg dlg(instance, std::move(handlers));
  dlg.DoModal();  // its result does not matter: the program ends with the dialog
  return 0;
}
