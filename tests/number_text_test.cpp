// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as the display, the records and the calibration file carry them,
// and that a decimal-comma locale changes none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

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

// The double nearest to the hex number text[begin, end) (the digits, a
// point, a 'p' exponent; no sign), ties to even, worked out bit by bit: the
// reference for hex, where glibc's strtod rounds some subnormals wrongly
// (0x3D6F.BDD0B3F5DBp-1036: 0x0.f5bef742cfd77p-1022, not ...d76).
double ExactHex(const char* p, const char* end) {
  std::vector<int> bits;
  long long fraction = 0, exponent = 0;
  bool point = false;
  for (; p < end && (std::isxdigit(static_cast<unsigned char>(*p)) || (*p == '.' && !point)); ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    const int d = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10;
    for (int b = 3; b >= 0; --b) bits.push_back((d >> b) & 1);
    fraction += point;
  }
  if (p < end && (*p | 0x20) == 'p') {
    const bool negative = p[1] == '-';
    for (p += (p[1] == '+' || p[1] == '-') ? 2 : 1; p < end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000LL);
    if (negative) exponent = -exponent;
  }
  const auto first = std::find(bits.begin(), bits.end(), 1);
  if (first == bits.end()) return 0.0;
  bits.erase(bits.begin(), first);
  const long long n = static_cast<long long>(bits.size());
  const long long top = n - 1 + exponent - 4 * fraction;  // the power of 2 of the leading bit
  if (top > 1023) return HUGE_VAL;
  const long long kept = top >= -1022 ? 53 : top + 1075;  // bits down to 2^-1074 for a subnormal
  std::uint64_t mantissa = 0;
  for (long long i = 0; i < kept; ++i) mantissa = mantissa << 1 | (i < n ? bits[i] : 0);
  const bool round = kept >= 0 && kept < n && bits[kept];
  const bool sticky = kept + 1 < n && std::find(bits.begin() + std::max(kept + 1, 0LL), bits.end(), 1) != bits.end();
  if (round && (sticky || (mantissa & 1))) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(top - kept + 1));
}

// ScanNumber against strtod in the C locale (strtod_l, whatever the
// process's locale), over inputs made to reach every path of both: random
// text from the characters numbers are made of, decimal and hex numbers of
// every length and exponent, the neighbours and midpoints of random
// doubles, and the edges of overflow and underflow. The same value to the
// bit (NaN: its sign) and the same end; a hex value is checked against
// ExactHex. MOVRA_SCAN_INPUTS and MOVRA_SCAN_SEED set the count and the
// seed for a longer run by hand (ctest: 400000 inputs).
class AgainstStrtod {
 public:
  AgainstStrtod() : m_c(::newlocale(LC_ALL_MASK, "C", nullptr)) {}
  ~AgainstStrtod() { ::freelocale(m_c); }

  // Empty when both read text alike, else what differs.
  std::string Compare(const std::string& text) {
    ++m_compared;
    char* theirEnd = nullptr;
    double theirs = ::strtod_l(text.c_str(), &theirEnd, m_c);
    const std::size_t theirUsed = static_cast<std::size_t>(theirEnd - text.c_str());
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) ++at;
    const bool hex = at != std::string::npos && (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0);
    if (hex && theirUsed > at + 2) {
      const double exact = std::copysign(ExactHex(text.data() + at + 2, text.data() + theirUsed), theirs);
      m_strtodWrong += std::bit_cast<std::uint64_t>(exact) != std::bit_cast<std::uint64_t>(theirs);
      theirs = exact;
    }
    double ours = 0;
    const char* ourEnd = ScanNumber(text.data(), text.data() + text.size(), &ours);
    const std::size_t ourUsed = ourEnd ? static_cast<std::size_t>(ourEnd - text.data()) : 0;
    bool same = ourUsed == theirUsed;
    if (same && ourEnd) {
      same = std::isnan(ours) ? std::isnan(theirs) && std::signbit(ours) == std::signbit(theirs)
                              : std::bit_cast<std::uint64_t>(ours) == std::bit_cast<std::uint64_t>(theirs);
    }
    if (same) return {};
    char why[160];
    std::snprintf(why, sizeof why, "ours %a, %zu used; strtod %a, %zu used", ours, ourUsed, theirs, theirUsed);
    return why;
  }
  std::size_t compared() const { return m_compared; }
  std::size_t strtodWrong() const { return m_strtodWrong; }

 private:
  locale_t m_c;
  std::size_t m_compared = 0;
  std::size_t m_strtodWrong = 0;
};

std::uint64_t FromEnvironment(const char* name, std::uint64_t otherwise) {
  const char* env = std::getenv(name);
  return env ? std::strtoull(env, nullptr, 10) : otherwise;
}

class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : m_random(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
  bool oneIn(std::size_t n) { return below(n) == 0; }
  std::string digits(std::size_t n, bool hex = false) {
    static const char kHex[] = "0123456789abcdefABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += hex ? kHex[below(22)] : static_cast<char>('0' + below(10));
    return out;
  }
  // Up to 24 characters from those that numbers and their neighbours use.
  std::string noise() {
    static const char kChars[] = " \t\n\v\f\r+-.0123456789eEpPxXabcdfABCDFinINFaNtTyY()_,";
    std::string out;
    for (std::size_t n = below(25); n > 0; --n) out += kChars[below(sizeof kChars - 1)];
    return out;
  }
  std::string space() { return oneIn(4) ? std::string(below(3), " \t\n"[below(3)]) : ""; }
  std::string sign() { return oneIn(3) ? std::string(1, "+-"[below(2)]) : ""; }
  std::string length() {
    // Mostly short; now and then far past what a double holds.
    const std::size_t n = oneIn(50) ? below(800) : below(25);
    return std::string(oneIn(4) ? below(400) : 0, '0') + digits(n);
  }
  std::string exponent(char e) {
    if (!oneIn(3)) return "";
    const std::size_t n = oneIn(20) ? below(25) : 1 + below(4);
    static const char* const kTwoSigns[] = {"+-", "-+", "++", "--"};
    return std::string(1, e) + (oneIn(10) ? kTwoSigns[below(4)] : sign()) + digits(n);
  }
  std::string decimal() {
    std::string text = space() + sign() + length();
    if (!oneIn(3)) text += "." + length();
    return text + exponent("eE"[below(2)]) + (oneIn(4) ? noise() : "");
  }
  std::string hex() {
    std::string text = space() + sign() + "0" + "xX"[below(2)] + digits(below(20), true);
    if (oneIn(2)) text += "." + digits(below(20), true);
    return text + exponent("pP"[below(2)]) + (oneIn(4) ? noise() : "");
  }
  double anyDouble() { return std::bit_cast<double>(m_random()); }

 private:
  std::mt19937_64 m_random;
};

TEST(NumberText, ScanNumberReadsExactlyWhatStrtodReadsInTheCLocale) {
  AgainstStrtod strtod;
  Inputs in(FromEnvironment("MOVRA_SCAN_SEED", 20261222));
  std::size_t differ = 0;
  auto check = [&](const std::string& text) {
    const std::string why = strtod.Compare(text);
    if (!why.empty() && ++differ <= 20) ADD_FAILURE() << '"' << text << "\": " << why;
  };
  const std::size_t n = FromEnvironment("MOVRA_SCAN_INPUTS", 400000);
  for (std::size_t i = 0; i < n / 4; ++i) check(in.noise());
  for (std::size_t i = 0; i < n / 4; ++i) check(in.decimal());
  for (std::size_t i = 0; i < n / 8; ++i) check(in.hex());
  char text[1200];
  for (std::size_t i = 0; i < n / 16; ++i) {
    // A double, its neighbour and the midpoint of the two (exact in a long
    // double), written as printf writes them: shortest, rounded near the
    // 17th digit, in full, in hex.
    const double x = in.anyDouble();
    const double next = std::nextafter(x, HUGE_VAL);
    const long double mid = (static_cast<long double>(x) + next) / 2;
    for (const double v : {x, next}) {
      char* end = std::to_chars(text, text + sizeof text, v).ptr;
      check(std::string(text, end));
      std::snprintf(text, sizeof text, "%.17g", v);
      check(text);
      std::snprintf(text, sizeof text, "%a", v);
      check(text);
    }
    std::snprintf(text, sizeof text, "%.25Le", mid);
    check(text);
    if (in.oneIn(16)) {
      std::snprintf(text, sizeof text, "%.1100Le", mid);  // every digit of it: a tie
      check(text);
    }
  }
  // Where a double ends at both sides, in every spelling of the same power.
  for (std::size_t i = 0; i < n / 16; ++i) {
    const std::string lead = in.oneIn(2) ? "1" + std::string(in.below(500), '0') : "0." + std::string(in.below(500), '0') + "1";
    const long long power = static_cast<long long>(in.below(1400)) - 700;
    check(lead + "e" + std::to_string(power));
    check(std::string("0x1") + std::string(in.below(300), '0') + "p" + std::to_string(power * 4));
  }
  for (const char* special : {"inf", "-INF", "infinity", "Infinit", "nan", "-nan", "NaN(123abc)", "nan(", "nan()",
                              "0x", "0x.", "0x.p1", "0xp1", "0x1p", "0x1p+", "1e", "1e+", ".", "-.e1", "+-1",
                              "0x-1", "1.e5", ".5e-5", "\v\f 7"}) {
    check(special);
  }
  // The hex subnormal that glibc rounds wrongly, and the exponent "p+-"
  // that libstdc++'s from_chars reads as "p-".
  for (const char* known : {"0x3D6f.BDd0B3F5dbp-1036", "0xAb.87P+-9c", "-0x1p+-3", "0x1p-+3"}) check(known);
  testing::Test::RecordProperty("inputs", std::to_string(strtod.compared()));
  testing::Test::RecordProperty("strtod_wrong", std::to_string(strtod.strtodWrong()));
  EXPECT_EQ(differ, 0u) << "of " << strtod.compared() << " inputs";
  EXPECT_GE(strtod.compared(), n);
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
