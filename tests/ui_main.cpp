// SPDX-License-Identifier: GPL-3.0-or-later
// The window's tests run without a display, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "test_isolation.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  movra::test::IsolateEachTest();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
