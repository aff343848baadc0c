// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program but the window's (ui_main.cpp).
#include <gtest/gtest.h>

#include <cstdio>

#include "test_isolation.h"

int main(int argc, char** argv) {
  // Under ctest standard output is a pipe, which the C runtime buffers
  // whole: a program that dies would take its last lines (which test, which
  // check) with it. The Windows runtime has no line buffering.
#ifdef _WIN32
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
  testing::InitGoogleTest(&argc, argv);
  movra::test::IsolateEachTest();
  return RUN_ALL_TESTS();
}
