// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial_link.h"

#include <thread>
#include <utility>

#include "diagnostics.h"
#include "line_settings.h"
#ifndef _WIN32
#include "uucp_lock.h"  // the lock the link holds, destroyed with it
#endif

namespace movra {

SerialLink::SerialLink(std::string portName, std::uint32_t baudRate, std::uint8_t parity,
                         std::uint8_t stopBits, std::chrono::milliseconds settlePause)
    : m_portName(std::move(portName)), m_baudRate(baudRate), m_parity(parity), m_stopBits(stopBits) {
  // An empty name names no device (on Linux it would open the folder /dev).
  const bool opened = m_portName.empty() ? Fail(LinkStatus::NotFound) : Open();
  if (!opened) return;
  m_ready = true;
  m_status = LinkStatus::Ready;
  // Bytes that arrive during the pause stay queued for the first request.
  std::this_thread::sleep_for(settlePause);
}

SerialLink::~SerialLink() {
  if (m_ready) {
    // A register write is often the last thing sent before the link is
    // replaced at a new rate. Let it reach the sensor first: Drain covers
    // the driver's queue; USB adapters pass bytes on in frames of up to
    // 16 ms.
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_ready = false;
  Close();
}

bool SerialLink::Fail(LinkStatus status) {
  m_status = status;
  switch (status) {
    case LinkStatus::NotFound:
      DiagnosticF("ERROR: Handle was not attached. Reason: %s not available\n", m_portName.c_str());
      break;
    case LinkStatus::Busy:
    case LinkStatus::ExclusiveLeftOver:
    case LinkStatus::PermissionDenied:
    case LinkStatus::OpenFailed:
      Diagnostic("ERROR!!!");
      break;
    case LinkStatus::NotATty:
      Diagnostic("failed to get current serial parameters");
      break;
    case LinkStatus::SettingsRefused:
      Diagnostic("ALERT: could not set Serial port parameters\n");
      break;
    case LinkStatus::StaleLock:
    case LinkStatus::Ready:
      break;
  }
  return false;
}

bool SerialLink::SettingsKnown() {
  return LineSettingsKnown(m_baudRate, m_parity, m_stopBits) || Fail(LinkStatus::SettingsRefused);
}

void SerialLink::ReportError(long code) { DiagnosticF("last Error: %ld\n", code); }

void SerialLink::ReadFailed(long code) {
  ReportError(code);
  m_readFailed = true;
}

std::chrono::milliseconds SerialLink::TimeLeft(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

bool SerialLink::SetLineSettings(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits) {
  if (!IsOpen() || (m_status != LinkStatus::Ready && m_status != LinkStatus::SettingsRefused)) return false;
  m_baudRate = baudRate;
  m_parity = parity;
  m_stopBits = stopBits;
  m_ready = Configure();
  if (m_ready) m_status = LinkStatus::Ready;
  DiscardInput();
  return m_ready;
}

bool SerialLink::WriteFrame(const std::uint8_t* frame) { return m_ready && SendFrame(frame); }

bool SerialLink::Fill() {
  m_rxBegin = m_rxEnd = 0;
  if (m_readFailed || !m_ready) return false;
  m_rxEnd = ReadQueued();
  return m_rxEnd > 0;
}

int SerialLink::ReadByte(std::uint8_t* byte) {
  if (m_rxBegin == m_rxEnd && !Fill()) return 0;
  *byte = m_rx[m_rxBegin++];
  return 1;
}

InputWait SerialLink::WaitReadable(Clock::time_point deadline) {
  if (m_rxBegin != m_rxEnd) return InputWait::Readable;
  if (m_readFailed || !m_ready) return InputWait::Failed;
  return WaitForInput(deadline);
}

void SerialLink::DiscardInput() {
  m_rxBegin = m_rxEnd = 0;
  if (m_ready) DropInput();
  m_readFailed = false;
}

}  // namespace movra
