// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modbus_frame.h"

namespace movra {
namespace {

TEST(Crc16, PublishedCheckValueOfDigitsOneToNine) {
  const char* digits = "123456789";
  // strlen leaves out the terminating zero, so nine bytes go in; a tenth would give another CRC.
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)), 0x4B37);
}

// crc is the number as computed, onTheLine the eight bytes as sent. For read_addr1 the CRC 0x0BC4
// stands at the end of the frame as C4 0B.
struct FrameCase {
  const char* name;
  std::uint8_t address, function;
  std::uint16_t reg, data;
  std::uint16_t crc;
  RequestFrame onTheLine;
};

class RequestFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrames, HeaderThenCrcLowByteFirst) {
  const FrameCase& c = GetParam();
  const RequestFrame frame = BuildRequest(c.address, c.function, c.reg, c.data);
  // The frame already ends in its CRC here. A Modbus CRC over all eight bytes would come out as 0,
  // so a match with c.crc shows that CalcCrc16 stops after the six bytes of the header.
  EXPECT_EQ(CalcCrc16(frame.data()), c.crc);
  EXPECT_EQ(frame, c.onTheLine);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RequestFrames,
    testing::Values(
        FrameCase{"read_addr1", 1, 0x03, 0x0000, 2, 0x0BC4, {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}},
        FrameCase{"read_addr2", 2, 0x03, 0x0000, 2, 0x38C4, {0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x38}},
        FrameCase{"baud_code_2", 1, 0x06, 0x0201, 2, 0x7358, {0x01, 0x06, 0x02, 0x01, 0x00, 0x02, 0x58, 0x73}},
        // The other commands; libmodbus checks the same frames in interop_test.
        FrameCase{"new_address_7", 1, 0x06, 0x0200, 7, 0xB0C9, {0x01, 0x06, 0x02, 0x00, 0x00, 0x07, 0xC9, 0xB0}},
        FrameCase{"parity_code_1", 1, 0x06, 0x0202, 1, 0x72E8, {0x01, 0x06, 0x02, 0x02, 0x00, 0x01, 0xE8, 0x72}},
        FrameCase{"zero_confirm_1", 1, 0x06, 0x0800, 1, 0x6A4A, {0x01, 0x06, 0x08, 0x00, 0x00, 0x01, 0x4A, 0x6A}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace movra
