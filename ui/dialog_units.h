// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRect>

namespace movra::ui {

// Dialog units to pixels, the way the Windows dialog manager converts them:
// the horizontal base is the average width of the letters A-Z a-z, the
// vertical base the font's height; x px = x * base / 4, y px = y * base / 8.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int dlu) const;
  int y(int dlu) const;
  QRect rect(int x, int y, int w, int h) const;

 private:
  int m_baseX;
  int m_baseY;
};

// "MS Shell Dlg" 9 pt where the system has it, else the system's sans.
QFont DialogFont();

}  // namespace movra::ui
