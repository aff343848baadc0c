// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace movra {

// Every request is one Modbus RTU frame of 8 bytes: address, function,
// register (high, low), data (high, low), CRC-16/MODBUS low byte first.
inline constexpr std::size_t kRequestSize = 8;
using RequestFrame = std::array<std::uint8_t, kRequestSize>;

inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
// A slave answers a failed function f with f | 0x80, one code byte and a CRC.
inline constexpr std::uint8_t kExceptionFlag = 0x80;

inline constexpr std::uint16_t kRegDisplacement = 0x0000;  // two registers
inline constexpr std::uint16_t kRegAddress = 0x0200;
inline constexpr std::uint16_t kRegBaudCode = 0x0201;
inline constexpr std::uint16_t kRegParityCode = 0x0202;
inline constexpr std::uint16_t kRegZero = 0x0800;

// CRC-16/MODBUS (poly 0x8005 reflected, init 0xFFFF, no final XOR) over any
// number of bytes; received answers are checked with it.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count);

// The request CRC: always exactly the six header bytes.
std::uint16_t CalcCrc16(const std::uint8_t* header);

// Fills all six header bytes, then places the CRC in bytes 6 (low) and 7 (high).
RequestFrame BuildRequest(std::uint8_t address, std::uint8_t function,
                          std::uint16_t reg, std::uint16_t data);

}  // namespace movra
