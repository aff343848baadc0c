// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLineEdit>

#include "reading_sink.h"

namespace movra::ui {

// The large reading (the template's disabled edit). Closed to typing, focus,
// selection and its own context menu, as a disabled edit is, but drawn in
// the normal text colour: Qt's disabled grey, #BEBEBE on #EFEFEF, is 1.6 to 1,
// where Windows draws a disabled edit's text far darker. An enabled widget,
// so that the stale mark's tooltip shows.
class ReadingDisplay final : public QLineEdit {
  Q_OBJECT
 public:
  explicit ReadingDisplay(QWidget* parent = nullptr);

  // Shows the reading; a reading ends the stale mark.
  void ShowReading(const QString& text);
  // The mark of a reading no longer current: the digits in the warning
  // colour, and "no answer since 14:03:07" (since: the last reading's time)
  // as the tooltip and the accessible description.
  void ShowStale(bool stale, WallClock::time_point since);
  bool stale() const { return m_stale; }

  // Dark red, 5.7 to 1 on the dialog's #EFEFEF.
  static QColor WarningColour() { return QColor(0xB3, 0x26, 0x1E); }
  QColor textColour() const { return m_textColour; }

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
  bool m_stale = false;
};

}  // namespace movra::ui
