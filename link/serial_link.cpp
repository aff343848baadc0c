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

CSerialLink::CSerialLink(std::string portName, std::uint32_t baudRate, std::uint8_t parity,
                         std::uint8_t stopBits, std::chrono::milliseconds settlePause)
    : m_portName(std::move(portName)), m_dwBaudRate(baudRate), m_byParity(parity), m_byStopBits(stopBits) {
  // An empty name names no device (on Linux it would open the folder /dev).
  const bool opened = m_portName.empty() ? Fail(LinkStatus::NotFound) : Open();
  if (!opened) return;
  m_bReady = true;
  m_status = LinkStatus::Ready;
  // Bytes that arrive during the pause stay queued for the first request.
  std::this_thread::sleep_for(settlePause);
}

CSerialLink::~CSerialLink() {
  if (m_bReady) {
    // A register write is often the last thing sent before the link is
    // replaced at a new rate. Let it reach the sensor first: Drain covers
    // the driver's queue; USB adapters pass bytes on in frames of up to
    // 16 ms.
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_bReady = false;
  Close();
}

bool CSerialLink::Fail(LinkStatus status) {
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

bool CSerialLink::SettingsKnown() {
  return LineSettingsKnown(m_dwBaudRate, m_byParity, m_byStopBits) || Fail(LinkStatus::SettingsRefused);
}

void CSerialLink::ReportError(long code) { DiagnosticF("last Error: %ld\n", code); }

void CSerialLink::ReadFailed(long code) {
  ReportError(code);
  m_bReadFailed = true;
}

std::chrono::milliseconds CSerialLink::TimeLeft(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

bool CSerialLink::SetLineSettings(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits) {
  if (!IsOpen() || (m_status != LinkStatus::Ready && m_status != LinkStatus::SettingsRefused)) return false;
  m_dwBaudRate = baudRate;
  m_byParity = parity;
  m_byStopBits = stopBits;
  m_bReady = Configure();
  if (m_bReady) m_status = LinkStatus::Ready;
  discardInput();
  return m_bReady;
}

bool CSerialLink::WriteFrame(const std::uint8_t* frame) { return m_bReady && SendFrame(frame); }

bool CSerialLink::Fill() {
  m_rxBegin = m_rxEnd = 0;
  if (m_bReadFailed || !m_bReady) return false;
  m_rxEnd = ReadQueued();
  return m_rxEnd > 0;
}

int CSerialLink::ReadByte(std::uint8_t* byte) {
  if (m_rxBegin == m_rxEnd && !Fill()) return 0;
  *byte = m_rx[m_rxBegin++];
  return 1;
}

InputWait CSerialLink::waitReadable(Clock::time_point deadline) {
  if (m_rxBegin != m_rxEnd) return InputWait::Readable;
  if (m_bReadFailed || !m_bReady) return InputWait::Failed;
  return WaitForInput(deadline);
}

void CSerialLink::discardInput() {
  m_rxBegin = m_rxEnd = 0;
  if (m_bReady) DropInput();
  m_bReadFailed = false;
}

}  // namespace movra
