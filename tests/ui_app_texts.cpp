// SPDX-License-Identifier: GPL-3.0-or-later
// The application as the program starts it, saying on standard output how
// Qt's own texts read in it (the edit menu's Undo, a box's OK), one a line.
// For ui_app_tests, which starts it in each language.
#include <cstdio>

#include "movra_app.h"

int main(int argc, char** argv) {
  movra::ui::MovraApp app(argc, argv);
  const char* const texts[][2] = {{"QLineEdit", "&Undo"}, {"QPlatformTheme", "OK"}};
  for (const auto& [context, text] : texts) std::puts(QCoreApplication::translate(context, text).toUtf8().constData());
  return 0;
}
