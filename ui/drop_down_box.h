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
// text show their start; a text the box cuts is its tooltip, shown whole.
class DropDownBox final : public QComboBox {
  Q_OBJECT
 public:
  // Windows' current common controls drop up to 30 items, whatever the list
  // height in the dialog template.
  static constexpr int kMaxVisibleItems = 30;

  explicit DropDownBox(QWidget* parent = nullptr);

  // Called each time the list is about to drop down (the port list is
  // read again there, so an adapter plugged in after start-up is listed).
  void SetDropDownHandler(std::function<void()> handler) { m_onDropDown = std::move(handler); }
  // Replaces the items and selects items[selected] (-1: none), keeping the
  // text shown, its cursor and its selected characters.
  void SetItems(const QStringList& items, int selected);
  QStringList items() const;

  void showPopup() override;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Only a list that has the focus changes by the wheel: a wheel passing
  // over 小数点 would otherwise switch the resolution.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void FitListWidth();
  void ShowStart();
  void UpdateToolTip();

  std::function<void()> m_onDropDown;
};

}  // namespace movra::ui
