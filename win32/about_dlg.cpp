// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_dlg.h"

#include <vector>

#include "dialog_template_win32.h"

namespace movra::win32 {
namespace {

// Runs a modal box from a template built in memory; the ID that ends it in AboutProc becomes
// DoModal's result.
INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;  // the focus to 确定, the first tab stop
    case WM_COMMAND:
      // Esc arrives as IDCANCEL, with or without a Cancel button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR AboutWindow::DoModal(HWND owner) {
  // A local will do for the template: the call below returns only once the dialog has ended.
  const std::vector<DWORD> dialog = BuildDialogTemplate(kAboutFrame, layout::AboutDialogTemplate());
  return DialogBoxIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()), owner, AboutProc,
                                 0);
}

}  // namespace movra::win32
