// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_transport.h"

#include "modbus_frame.h"

namespace movra::test {

// Builds Modbus answers for tests: ReadAnswer lays out the fields and passes them to WithCrc,
// which appends the checksum low byte first.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes) {
  const std::uint16_t crc = Crc16Modbus(bytes.data(), bytes.size());
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  return bytes;
}

std::vector<std::uint8_t> ReadAnswer(std::uint8_t address, std::uint8_t sign, std::uint32_t count) {
  // The count goes out high byte first: 12345 (0x3039) becomes 00 30 39.
  return WithCrc({address, 0x03, 0x04, sign, static_cast<std::uint8_t>(count >> 16),
                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

}  // namespace movra::test
