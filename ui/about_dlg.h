// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace movra::ui {

// Template 100: the icon, "Movra，版本 1.0" and "确定".
class AboutWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace movra::ui
