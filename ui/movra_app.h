// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace movra::ui {

// The application: name "Movra", the project's version (movra_version.h).
// InitInstance runs the main dialog modally; the program ends when the
// dialog does.
class CMovraApp final : public QApplication {
  Q_OBJECT
 public:
  CMovraApp(int& argc, char** argv);
  int InitInstance();
};

}  // namespace movra::ui
