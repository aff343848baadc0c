// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_display.h"

#include <QDateTime>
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
  ShowStale(false, {});
}

void ReadingDisplay::ShowStale(bool stale, WallClock::time_point since) {
  if (stale == m_stale && !stale) return;
  m_stale = stale;
  Paint(stale ? WarningColour() : m_textColour);
  QString note;
  if (stale) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
    note = QStringLiteral("no answer since %1")
               .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")));
  }
  setToolTip(note);
  setAccessibleDescription(note);
}

void ReadingDisplay::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void ReadingDisplay::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

}  // namespace movra::ui
