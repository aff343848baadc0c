// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as the display, the records and the calibration file carry them,
// and that a decimal-comma locale changes none of them.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "calibration.h"
#include "number_text.h"
#include "record_file.h"

namespace movra {
namespace {

std::string Printf(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

TEST(NumberText, FormatFixedIsPrintfsFInTheCLocale) {
  for (const double v : {0.0, -0.0, 1.0, 12.345, -12.345, 14.981, 0.0000005, 0.0000015, -0.0000004, 16777.215,
                         -999.0, 1e15 + 0.3, 1234567.891234567, 2.5e-7, 1e300}) {
    EXPECT_EQ(FormatFixed(v), Printf(v)) << v;
  }
}

TEST(NumberText, ScanNumberReadsWhatScanfReads) {
  struct Case {
    const char* text;
    double value;
    std::size_t used;  // characters taken; 0: no number
  };
  for (const Case c : {Case{"1.5,", 1.5, 3}, Case{"  -2e3x", -2000.0, 6}, Case{"+.5", 0.5, 3},
                       Case{"0x10", 16.0, 4}, Case{"7.", 7.0, 2}, Case{"1e", 1.0, 1}, Case{"abc", 0, 0},
                       Case{"", 0, 0}, Case{"-", 0, 0}, Case{"--1", 0, 0}, Case{"+-1", 0, 0}}) {
    const std::string text = c.text;
    double value = 0;
    const char* end = ScanNumber(text.data(), text.data() + text.size(), &value);
    if (c.used == 0) {
      EXPECT_EQ(end, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(end - text.data()), c.used) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  double value = 0;
  const std::string huge = "1e999", tiny = "1e-999";
  ASSERT_NE(ScanNumber(huge.data(), huge.data() + huge.size(), &value), nullptr);
  EXPECT_TRUE(std::isinf(value));
  ASSERT_NE(ScanNumber(tiny.data(), tiny.data() + tiny.size(), &value), nullptr);
  EXPECT_EQ(value, 0.0);
}

// Qt sets the process's locale from the environment, so the window runs
// under whatever the operator's desktop uses.
TEST(NumberText, ADecimalCommaLocaleChangesNoNumberWeWriteOrRead) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test locale is missing (scripts/test makes it)";
  ASSERT_EQ(Printf(12.345), "12,345000") << "the locale is not in force";

  EXPECT_EQ(FormatFixed(12.345), "12.345000");
  std::tm t{};
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 22, t.tm_hour = 3, t.tm_min = 39, t.tm_sec = 57;
  EXPECT_EQ(FormatRecordLine(t, 12.345), "2026/12/22 3:39:57,12.345000\r\n");

  const std::string path = testing::TempDir() + "kbVal-locale-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path) << "1.5,0.25";
  double k = 1.0, b = 0.0;
  EXPECT_EQ(ReadCalibrationFile(path.c_str(), k, b), CalibrationRead::Read);
  EXPECT_EQ(k, 1.5);
  EXPECT_EQ(b, 0.25);
  std::remove(path.c_str());
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace movra
