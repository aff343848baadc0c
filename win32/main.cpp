// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe: the main window until it ends.
#include <windows.h>

#include "movra_dlg.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  movra::win32::RegisterWindowClasses(instance);
  movra::win32::MovraWindow dlg(instance);
  dlg.DoModal();  // its result does not matter: the program ends with the dialog
  return 0;
}
