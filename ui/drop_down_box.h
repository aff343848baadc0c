// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>

namespace movra::ui {

// An editable drop-down that behaves as a dialog's combo box on Windows:
// the text read is the text shown, exactly as typed (no completion, no typed
// text put into the list, no item taken up when the focus leaves or Enter is
// pressed); the list shows every item whole; a picked item and a finished
// text show their start.
class DropDownBox final : public QComboBox {
  Q_OBJECT
 public:
  // Windows' current common controls drop up to 30 items, whatever the list
  // height in the dialog template.
  static constexpr int kMaxVisibleItems = 30;

  explicit DropDownBox(QWidget* parent = nullptr);

  // Refills the list from source each time it drops down, so an adapter
  // plugged in after start-up is listed; the text shown stays.
  void SetItemSource(std::function<QStringList()> source);
  // Replaces the items, keeping the text shown and its cursor; an item with
  // that text becomes the selection, else there is none.
  void SetItems(const QStringList& items);
  QStringList items() const;

  void showPopup() override;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FitListWidth();
  void ShowStart();

  std::function<QStringList()> m_source;
};

// A list's choice as the handlers read it: the item whose text is the text
// shown (the selected item first), or -1 for a text that is no item.
int SelectedPosition(const QComboBox* combo);

}  // namespace movra::ui
