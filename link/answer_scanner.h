// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace movra {

// Answers that looked like the start of a reading but were not one.
struct AnswerRejects {
  std::uint32_t badCrc = 0;     // right shape, wrong CRC
  std::uint32_t exception = 0;  // a well-formed Modbus exception answer (0x83)
  std::uint32_t malformed = 0;  // wrong function code or byte count

  std::uint32_t total() const { return badCrc + exception + malformed; }
  AnswerRejects& operator+=(const AnswerRejects& other) {
    badCrc += other.badCrc;
    exception += other.exception;
    malformed += other.malformed;
    return *this;
  }
};

// Finds the function-03 answer for two registers in a stream of bytes:
//   address, 0x03, byte count 4, four data bytes, CRC low, CRC high  (9 bytes)
// Bytes that differ from the address are skipped. A candidate that starts
// with the address but fails a check is slid past by one byte and the bytes
// after it are searched again, so a stale address byte, an echo, noise or an
// exception answer never becomes a reading.
class ReadAnswerScanner {
 public:
  static constexpr std::size_t kAnswerSize = 9;

  explicit ReadAnswerScanner(std::uint8_t address) : m_address(address) {}

  // Takes the next received byte; true once a verified answer is complete.
  // After that, answer() holds it until the next push, which starts over.
  bool Push(std::uint8_t byte);

  const std::uint8_t* answer() const { return m_buffer.data(); }
  const AnswerRejects& rejects() const { return m_rejects; }

 private:
  enum class Check { NeedMore, Complete, Rejected };
  Check Examine();
  void Slide();

  std::uint8_t m_address;
  std::array<std::uint8_t, kAnswerSize> m_buffer{};
  std::size_t m_count = 0;
  AnswerRejects m_rejects;
};

}  // namespace movra
