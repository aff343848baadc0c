// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus_frame.h"

namespace movra {
namespace {

// Right-shifting form with 0xA001, the bit-reversed 0x8005: the same CRC as
// the reflect-in, reflect-out description, without reversing bits.
constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    // Eight shifts work off the index byte's bits, lowest first. Index 0x80 shifts down to 1 in
    // seven steps, and the eighth gives 0xA001.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                       : static_cast<std::uint16_t>(crc >> 1);
    table[i] = crc;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  // The CRC's low byte and the next input byte pick the entry, which replaces eight single-bit
  // steps. With count 0 the start value 0xFFFF comes back.
  for (std::size_t i = 0; i < count; ++i)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu]);
  return crc;
}

std::uint16_t CalcCrc16(const std::uint8_t* header) { return Crc16Modbus(header, 6); }

RequestFrame BuildRequest(std::uint8_t address, std::uint8_t function,
                          std::uint16_t reg, std::uint16_t data) {
  RequestFrame frame{address,
                     function,
                     static_cast<std::uint8_t>(reg >> 8),
                     static_cast<std::uint8_t>(reg & 0xFFu),
                     static_cast<std::uint8_t>(data >> 8),
                     static_cast<std::uint8_t>(data & 0xFFu),
                     0,
                     0};
  // Computed only once the six header bytes are in place; the two zeros after them do not enter
  // it.
  const std::uint16_t crc = CalcCrc16(frame.data());
  // The low byte goes first, unlike the register and data fields: a CRC of 0x1234 is sent as 0x34,
  // 0x12.
  frame[6] = static_cast<std::uint8_t>(crc & 0xFFu);
  frame[7] = static_cast<std::uint8_t>(crc >> 8);
  return frame;
}

}  // namespace movra
