// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace movra::dialog {

// What a front end does for the find dialog (FindDialogTemplate(), modal
// over the main window): it draws the dialog's controls, reads and sets
// them, and hands the operator's actions to FindDialog (find_dialog.h):
// OnButton for a push button by its ID, OnRowActivated for a double click
// or Enter on a row of the list, OnClose for Esc and the close box. It
// holds no logic of its own. Texts are UTF-8. Every call comes on the
// window's thread.
class IFindView {
 public:
  virtual ~IFindView() = default;

  // Shows the dialog over the main window and returns once End has been
  // called; the main window takes no input meanwhile, and the main view's
  // posted calls run (a modal loop).
  virtual void Run() = 0;
  virtual void End() = 0;

  // A list's edit field, a label's or a button's caption.
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  // The items of a list, items[selected] the list's selection (-1: none);
  // the text shown stays as it is.
  virtual void SetItems(int id, std::span<const std::string> items, int selected) = 0;
  virtual void EnableControls(std::span<const int> ids, bool enabled) = 0;
  // The progress bar, 0 to 1000.
  virtual void SetProgress(int id, int permille) = 0;
  // The list of sensors found (columns kFoundColumns): appends a row and
  // scrolls it into view; or empties it. The row the operator selected,
  // -1 for none.
  virtual void AddRow(int id, std::span<const std::string> cells) = 0;
  virtual void ClearRows(int id) = 0;
  virtual int GetSelectedRow(int id) = 0;
};

}  // namespace movra::dialog
