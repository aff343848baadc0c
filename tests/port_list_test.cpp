// SPDX-License-Identifier: GPL-3.0-or-later
// The one port list every front end shows: its order, and what the system
// gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port_presence.h"

namespace movra {
namespace {

using Names = std::vector<std::string>;

TEST(PortList, IsInPlainByteOrderWithoutEmptyNamesOrRepeats) {
  const struct {
    const char* label;
    Names given, listed;
  } cases[] = {
      {"none", {}, {}},
      {"COM numbers by text, not by number", {"COM2", "COM10", "COM1"}, {"COM1", "COM10", "COM2"}},
      {"Linux names", {"ttyUSB0", "ttyS1", "ttyACM0", "ttyUSB10", "ttyUSB1"},
       {"ttyACM0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyUSB10"}},
      {"upper case before lower", {"com3", "COM3"}, {"COM3", "com3"}},
      {"empty names and repeats left out", {"", "COM3", "COM3", "", "COM1"}, {"COM1", "COM3"}},
      {"a path among names", {"ttyUSB0", "/dev/serial/by-id/usb-FTDI-if00"},
       {"/dev/serial/by-id/usb-FTDI-if00", "ttyUSB0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SortedPortNames(c.given), c.listed) << c.label;
}

TEST(PortList, TheSystemsPortsAreThereUnderTheNamesTheyAreListedBy) {
  Names names{"left from before"};
  std::string error;
  ASSERT_TRUE(ListSystemPorts(&names, &error)) << error;
  EXPECT_EQ(names, SortedPortNames(names));
  for (const std::string& name : names) {
    // The name is the one the operator types (ttyUSB0 for /dev/ttyUSB0):
    // it opens the device it was listed for.
    EXPECT_TRUE(PortPresent(name)) << name;
    EXPECT_NE(name.rfind("/dev/", 0), 0u) << name;
  }
  EXPECT_EQ(SystemPortNames(), names);
}

}  // namespace
}  // namespace movra
