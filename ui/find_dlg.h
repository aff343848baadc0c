// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <map>

#include "find_dialog.h"
#include "find_view.h"

class QTreeWidget;

namespace movra::ui {

// The find dialog, its template as Qt widgets: modal over the main window
// and a view of dialog::FindDialog. It builds the controls, reads and sets
// them, and hands clicks, a row's activation (double click, Enter) and its
// closing to the dialog's logic; it decides nothing itself.
class FindSensorWindow final : public QDialog, public dialog::IFindView {
  Q_OBJECT
 public:
  explicit FindSensorWindow(QWidget* parent);

  // The logic the dialog reports to, once it exists; null before and after.
  void SetDialog(dialog::FindDialog* find) { m_find = find; }
  QWidget* control(int id) const;
  QTreeWidget* list() const { return m_list; }

  // IFindView
  void Run() override;
  void End() override;
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void SetItems(int id, std::span<const std::string> items, int selected) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  void SetProgress(int id, int permille) override;
  void AddRow(int id, std::span<const std::string> cells) override;
  void ClearRows(int id) override;
  int GetSelectedRow(int id) override;

  // Esc and the close box go to the logic, which ends the dialog.
  void done(int result) override;

 private:
  dialog::FindDialog* m_find = nullptr;
  std::map<int, QWidget*> m_controls;
  QTreeWidget* m_list = nullptr;
  bool m_ending = false;
};

}  // namespace movra::ui
