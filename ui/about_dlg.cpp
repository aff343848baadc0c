// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "dialog_template.h"
#include "dialog_units.h"

namespace movra::ui {

using namespace movra::dialog;

// Builds the About box from its template: each entry becomes an icon, a text label or, for any
// other kind, the default button that accepts the dialog. The font comes first because the pixel
// size of a dialog unit is measured from it. Positions and the window size are fixed, with no
// layout.
AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kAboutDialogCaption));
  const QFont font = DialogFont();
  setFont(font);
  const DialogUnits units(font);
  for (const ControlSpec& c : AboutDialogTemplate()) {
    QWidget* w = nullptr;
    if (c.kind == ControlKind::Icon) {
      auto* icon = new QLabel(this);
      const QRect r = units.rect(c.x, c.y, c.w, c.h);
      // The shorter side is used so that the square icon fits its box.
      icon->setPixmap(QApplication::windowIcon().pixmap(std::min(r.width(), r.height())));
      w = icon;
    } else if (c.kind == ControlKind::Label) {
      auto* label = new QLabel(QString::fromUtf8(c.text), this);
      label->setTextFormat(Qt::PlainText);  // no prefix (&) processing
      w = label;
    } else {
      auto* ok = new QPushButton(QString::fromUtf8(c.text), this);
      ok->setDefault(true);
      connect(ok, &QPushButton::clicked, this, &QDialog::accept);
      w = ok;
    }
    w->setObjectName(QString::fromLatin1(c.name));
    w->setProperty("controlId", c.id);
    w->setGeometry(units.rect(c.x, c.y, c.w, c.h));
  }
  setFixedSize(units.x(kAboutDialogWidth), units.y(kAboutDialogHeight));
}

}  // namespace movra::ui
