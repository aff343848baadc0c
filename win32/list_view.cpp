// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_view.h"

#include <commctrl.h>

#include "utf8_win32.h"

namespace movra::win32 {

// Adds one row to a list in two stages, as the control takes an item's own text on insertion and
// the other columns by a message each. A cell that fails to convert becomes empty text, so later
// cells keep their columns.
void AppendListRow(HWND list, std::span<const std::string> cells) {
  if (!list || cells.empty()) return;
  const auto row = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  std::wstring text = WideFromUtf8(cells[0]).value_or(std::wstring());
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = text.data();
  const auto at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  // The control's answer, not the count asked for, is the row's index: a sorting list may place it
  // elsewhere.
  if (at < 0) return;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    std::wstring cell = WideFromUtf8(cells[i]).value_or(std::wstring());
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(i);
    sub.pszText = cell.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  }
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(at), FALSE);
}

}  // namespace movra::win32
