// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <map>

#include "publish_dialog.h"

namespace movra::ui {

// The publishing panel, its template as Qt widgets: a modeless window of
// the main dialog and a view of dialog::PublishDialog. It builds the
// controls, reads and sets them, and hands Apply (its button, or Enter in
// a field) to the dialog's logic; it decides nothing itself. Esc and the
// close box hide it; publishing goes on.
class PublishWindow final : public QDialog, public dialog::IPublishPanelView {
  Q_OBJECT
 public:
  explicit PublishWindow(QWidget* parent);

  // The logic the panel reports to, once it exists; null before and after.
  void SetDialog(dialog::PublishDialog* publish) { m_publish = publish; }
  QWidget* control(int id) const;
  // Shown beside the main window the first time, raised and active.
  void Open();

  // IPublishPanelView
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  bool GetCheck(int id) override;
  void SetCheck(int id, bool checked) override;

 private:
  dialog::PublishDialog* m_publish = nullptr;
  std::map<int, QWidget*> m_controls;
  bool m_placed = false;
};

}  // namespace movra::ui
