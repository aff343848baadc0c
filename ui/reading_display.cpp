// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display.h"

#include <QMouseEvent>

namespace movra::ui {

ReadingDisplay::ReadingDisplay(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setCursor(Qt::ArrowCursor);
  m_textColour = palette().color(QPalette::Active, QPalette::Text);
  Paint(m_textColour);
}

void ReadingDisplay::Paint(const QColor& digits) {
  // The face colour behind the digits, as behind a disabled edit.
  QPalette p = palette();
  const QColor face = p.color(QPalette::Active, QPalette::Window);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Base, face);
    p.setColor(group, QPalette::Text, digits);
  }
  setPalette(p);
}

void ReadingDisplay::ShowReading(const QString& text) {
  // A steady reading repeats its text: nothing to draw again.
  if (text != this->text()) {
    setText(text);
    setCursorPosition(0);  // a text wider than the field shows its start
  }
}

QColor ReadingDisplay::colourOf(dialog::DisplayJudgement judgement) const {
  switch (judgement) {
    case dialog::DisplayJudgement::Within: return WithinColour();
    case dialog::DisplayJudgement::Outside: return OutsideColour();
    case dialog::DisplayJudgement::Stale: return StaleColour();
    case dialog::DisplayJudgement::None: break;
  }
  return m_textColour;
}

void ReadingDisplay::ShowMark(dialog::DisplayJudgement judgement, const QString& note) {
  if (judgement != m_judgement) Paint(colourOf(judgement));
  m_judgement = judgement;
  setToolTip(note);
  setAccessibleDescription(note);
}

void ReadingDisplay::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

}  // namespace movra::ui
