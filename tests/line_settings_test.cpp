// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a settings table joined for a usage line or a message: the
// tests of those texts take their expected lists from here.
#include "line_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace movra {
namespace {

struct Row {
  const char* cliName;
};

TEST(CliNames, JoinEveryRowInItsOrderWithTheLastPairApart) {
  const Row one[] = {{"a"}};
  const Row two[] = {{"a"}, {"b"}};
  const Row four[] = {{"9600"}, {"19200"}, {"38400"}, {"57600"}};
  EXPECT_EQ(CliNames(one, ", ", " or "), "a");
  EXPECT_EQ(CliNames(two, ", ", " or "), "a or b");
  EXPECT_EQ(CliNames(four, ", ", " or "), "9600, 19200, 38400 or 57600");
  EXPECT_EQ(CliNames(four, "|"), "9600|19200|38400|57600");
  EXPECT_EQ(CliNames(two, "|"), "a|b");
}

}  // namespace
}  // namespace movra
