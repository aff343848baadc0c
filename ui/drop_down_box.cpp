// SPDX-License-Identifier: GPL-3.0-or-later
#include "drop_down_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextDocument>

namespace movra::ui {

DropDownBox::DropDownBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Qt's inline completion would read "ttyUSB10" where the operator typed
  // "ttyUSB1", and would take Enter for itself.
  setCompleter(nullptr);
  // On editing finished (focus out, Enter) Qt selects an item whose text
  // matches the typed one without regard to case, and so rewrites the text;
  // a Windows combo box leaves both as they are.
  disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
  setMaxVisibleItems(kMaxVisibleItems);
  setFocusPolicy(Qt::StrongFocus);  // the wheel gives no focus

  // A text wider than the box shows its start, as the operator reads it,
  // after a pick: QLineEdit::setText leaves the cursor at the end.
  connect(this, &QComboBox::currentIndexChanged, this, &DropDownBox::ShowStart);
  connect(this, &QComboBox::activated, this, &DropDownBox::ShowStart);
  // The template's widths cut "None,2停止位" and a port's long path.
  connect(lineEdit(), &QLineEdit::textChanged, this, &DropDownBox::UpdateToolTip);
}

void DropDownBox::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  UpdateToolTip();
}

void DropDownBox::UpdateToolTip() {
  // A line edit keeps a margin of 2 px on either side of its text.
  const QLineEdit* edit = lineEdit();
  const QString text = edit->text();
  const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
  if (edit->fontMetrics().horizontalAdvance(text) <= room) setToolTip(QString());
  else if (Qt::mightBeRichText(text)) setToolTip("<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>");
  else setToolTip(text);
}

void DropDownBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // And once the operator has gone on to another control; opening the
  // list (its popup takes the focus) or another window leaves the cursor
  // where it is.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !QApplication::activePopupWidget())
    ShowStart();
}

QStringList DropDownBox::items() const {
  QStringList texts;
  for (int i = 0; i < count(); ++i) texts << itemText(i);
  return texts;
}

void DropDownBox::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) QComboBox::wheelEvent(event);
  else event->ignore();
}

void DropDownBox::SetItems(const QStringList& texts, int selected) {
  QLineEdit* edit = lineEdit();
  const QString shown = edit->text();
  const int cursor = edit->cursorPosition();
  const int selectionStart = edit->selectionStart();
  const int selectionLength = edit->selectionLength();
  {
    // Listeners see the outcome, not the empty list in between.
    const QSignalBlocker quiet(this);
    clear();
    addItems(texts);
    setCurrentIndex(selected);
    edit->setText(shown);
  }
  if (selectionStart >= 0) edit->setSelection(selectionStart, selectionLength);
  else edit->setCursorPosition(cursor);
}

void DropDownBox::showPopup() {
  if (m_onDropDown) m_onDropDown();
  FitListWidth();
  QComboBox::showPopup();
}

void DropDownBox::FitListWidth() {
  // Qt makes the list as wide as the box and elides what does not fit
  // ("No…止位"); Windows lists as wide as the caller asks. The widest item,
  // with the delegate's margins, the view's frame and, past 30 items, the
  // scroll bar.
  QAbstractItemView* list = view();
  int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
  if (count() > maxVisibleItems()) width += list->verticalScrollBar()->sizeHint().width();
  list->setMinimumWidth(width);
}

void DropDownBox::ShowStart() { lineEdit()->setCursorPosition(0); }


}  // namespace movra::ui
