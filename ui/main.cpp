// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_app.h"

// Creates the application and returns InitInstance's result as exit code.
int main(int argc, char** argv) {
  movra::ui::MovraApp app(argc, argv);
  return app.InitInstance();
}
