// SPDX-License-Identifier: GPL-3.0-or-later
#include "answer_scanner.h"

#include <cstring>

#include "modbus_frame.h"

namespace movra {
namespace {

constexpr std::size_t kExceptionSize = 5;  // address, 0x83, code, CRC low, CRC high

bool CrcMatches(const std::uint8_t* frame, std::size_t size) {
  const std::uint16_t crc = Crc16Modbus(frame, size - 2);
  return frame[size - 2] == (crc & 0xFFu) && frame[size - 1] == (crc >> 8);
}

}  // namespace

bool ReadAnswerScanner::Push(std::uint8_t byte) {
  // A complete answer has been handed out: the next byte starts a new search.
  if (m_count == kAnswerSize) m_count = 0;
  if (m_count == 0 && byte != m_address) return false;
  m_buffer[m_count++] = byte;
  for (;;) {
    switch (Examine()) {
      case Check::NeedMore: return false;
      case Check::Complete: return true;
      case Check::Rejected: Slide(); break;
    }
  }
}

ReadAnswerScanner::Check ReadAnswerScanner::Examine() {
  if (m_count < 2) return Check::NeedMore;
  const std::uint8_t function = m_buffer[1];
  if (function == (kReadHoldingRegisters | kExceptionFlag)) {
    if (m_count < kExceptionSize) return Check::NeedMore;
    if (CrcMatches(m_buffer.data(), kExceptionSize)) ++m_rejects.exception;
    else ++m_rejects.badCrc;
    return Check::Rejected;
  }
  if (function != kReadHoldingRegisters || (m_count >= 3 && m_buffer[2] != 4)) {
    ++m_rejects.malformed;
    return Check::Rejected;
  }
  if (m_count < kAnswerSize) return Check::NeedMore;
  if (CrcMatches(m_buffer.data(), kAnswerSize)) return Check::Complete;
  ++m_rejects.badCrc;
  return Check::Rejected;
}

void ReadAnswerScanner::Slide() {
  // Drop the candidate's first byte, then everything up to the next address byte.
  std::size_t skip = 1;
  while (skip < m_count && m_buffer[skip] != m_address) ++skip;
  std::memmove(m_buffer.data(), m_buffer.data() + skip, m_count - skip);
  m_count -= skip;
}

}  // namespace movra
