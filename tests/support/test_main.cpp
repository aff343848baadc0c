// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program but the window's (ui_main.cpp).
#include <gtest/gtest.h>

#include "test_isolation.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  movra::test::IsolateEachTest();
  return RUN_ALL_TESTS();
}
