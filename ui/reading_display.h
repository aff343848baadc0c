// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLineEdit>

#include "dialog_view.h"

namespace movra::ui {

// The large reading (the template's disabled edit). Closed to typing, focus,
// selection and its own context menu, as a disabled edit is, but drawn in
// the normal text colour: Qt's disabled grey, #BEBEBE on #EFEFEF, is 1.6 to 1,
// where Windows draws a disabled edit's text far darker. An enabled widget,
// so that its mark's tooltip shows.
class ReadingDisplay final : public QLineEdit {
  Q_OBJECT
 public:
  explicit ReadingDisplay(QWidget* parent = nullptr);

  // Shows the reading's text; its colour and note stay until ShowMark.
  void ShowReading(const QString& text);
  // The digits in the judgement's colour, and the note ("above upper limit
  // 10.050", "no answer since 14:03:07") as the tooltip and the accessible
  // description.
  void ShowMark(dialog::DisplayJudgement judgement, const QString& note);
  dialog::DisplayJudgement judgement() const { return m_judgement; }
  bool stale() const { return m_judgement == dialog::DisplayJudgement::Stale; }

  // On the dialog's #EFEFEF: dark green 5.2 to 1, dark red 5.7 to 1, and
  // for a reading no longer current a grey of 4.6 to 1, plainly lighter
  // than the text colour (black is 3.9 to 1 from it) and no judgement's hue.
  static QColor WithinColour() { return QColor(0x13, 0x73, 0x33); }
  static QColor OutsideColour() { return QColor(0xB3, 0x26, 0x1E); }
  static QColor StaleColour() { return QColor(0x6B, 0x6B, 0x6B); }
  QColor textColour() const { return m_textColour; }
  QColor colourOf(dialog::DisplayJudgement judgement) const;

 protected:
  // The mouse passes to the dialog, as over a disabled control: no
  // selection, and a right click opens the dialog's menu.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Paint(const QColor& digits);

  QColor m_textColour;
  dialog::DisplayJudgement m_judgement = dialog::DisplayJudgement::None;
};

}  // namespace movra::ui
