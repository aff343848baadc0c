// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace movra::ui {
namespace {

// a * b / c rounded to the nearest integer, as MulDiv does.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c); }

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  m_baseX = (width / 26 + 1) / 2;  // the mean of 52 letters, rounded
  m_baseY = metrics.height();
}

int DialogUnits::x(int dlu) const { return MulDiv(dlu, m_baseX, 4); }
int DialogUnits::y(int dlu) const { return MulDiv(dlu, m_baseY, 8); }

QRect DialogUnits::rect(int x, int y, int w, int h) const {
  return QRect(this->x(x), this->y(y), this->x(w), this->y(h));
}

QFont DialogFont() {
  const QString family = QStringLiteral("MS Shell Dlg");
  QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(9);
  return font;
}

}  // namespace movra::ui
