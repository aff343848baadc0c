// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "link_status.h"
#include "sensor_transport.h"

namespace movra {

class UucpLock;

// The one serial port to the sensor. It moves bytes and knows nothing of
// Modbus. The constructor opens and configures the port named in g_portName
// (port_name.h); m_bReady tells whether that worked, status() why not.
// One source file per platform: serial_link_posix.cpp, serial_link_win32.cpp.
//
// Received bytes are read from the driver in one call per batch into a
// small buffer, which ReadByte hands out one byte at a time.
//
// Not thread-safe: the owner makes sure only one thread uses a link at a time.
class CSerialLink final : public ISensorTransport {
 public:
  static constexpr std::chrono::milliseconds kSettlePause{2000};

  // baudRate: 9600, 19200 or 38400. parity: 0 none, 1 odd, 2 even.
  // stopBits: 0 one, 2 two (1, one and a half, is refused).
  // After a successful set-up the constructor sleeps for settlePause, so the
  // sensor has settled before the first request.
  CSerialLink(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits,
              std::chrono::milliseconds settlePause = kSettlePause);
  ~CSerialLink() override;

  CSerialLink(const CSerialLink&) = delete;
  CSerialLink& operator=(const CSerialLink&) = delete;

  bool ready() const override { return m_bReady; }
  bool WriteFrame(const std::uint8_t* frame) override;
  int ReadByte(std::uint8_t* byte) override;
  WaitResult waitReadable(Clock::time_point deadline) override;
  void discardInput() override;

  LinkStatus status() const { return m_status; }

 private:
  void Open(std::chrono::milliseconds settlePause);
  // One read of whatever the driver holds into the empty buffer; false when
  // nothing came (m_bReadFailed tells a failure from an empty queue).
  bool Fill();

#ifdef _WIN32
  void* m_hPort = nullptr;  // HANDLE; nullptr or INVALID_HANDLE_VALUE when not open
  std::uint32_t m_dwTimeoutMs = 0xFFFFFFFFu;  // the read time-out now set, to skip repeats
#else
  int m_hPort = -1;  // file descriptor, -1 when the open failed
  bool m_bExclusive = false;  // TIOCEXCL set by this link
  std::unique_ptr<UucpLock> m_lock;
#endif
  bool m_bReady = false;
  std::uint32_t m_dwBaudRate = 0;
  std::uint8_t m_byParity = 0;
  std::uint8_t m_byStopBits = 0;
  std::uint8_t m_byByteSize = 0;
  LinkStatus m_status = LinkStatus::OpenFailed;
  // Set by a read that failed or met a hang-up; cleared by discardInput, so a
  // dead port costs one failed read (and one diagnostic) per transaction.
  bool m_bReadFailed = false;

  // Received, not yet handed out: m_rx[m_rxBegin, m_rxEnd).
  static constexpr std::size_t kRxSize = 256;
  std::uint8_t m_rx[kRxSize] = {};
  std::size_t m_rxBegin = 0;
  std::size_t m_rxEnd = 0;
};

}  // namespace movra
