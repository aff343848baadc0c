// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link_status.h"
#include "sensor_transport.h"

namespace movra {

class UucpLock;

// The one serial port to the sensor. It moves bytes and knows nothing of
// Modbus. The constructor opens and configures the named port; m_ready
// tells whether that worked, status() why not.
// What both platforms do (the constructor and destructor, the settings
// check, the diagnostics, the byte-wise reads, the guards of a link that is
// not ready) is in serial_link.cpp; serial_link_posix.cpp and
// serial_link_win32.cpp only make the system's calls.
//
// Received bytes are read from the driver in one call per batch into a
// small buffer, which ReadByte hands out one byte at a time.
//
// Not thread-safe: the owner makes sure only one thread uses a link at a time.
class SerialLink final : public ISensorTransport {
 public:
  static constexpr std::chrono::milliseconds kSettlePause{2000};

  // portName: as the operator gives it (port_presence.h's DevicePath says
  // what it opens). baudRate: a rate of kBaudRates (line_settings.h).
  // parity: 0 none, 1 odd, 2 even. stopBits: 0 one, 2 two (1, one and a
  // half, is refused).
  // After a successful set-up the constructor sleeps for settlePause, so the
  // sensor has settled before the first request.
  SerialLink(std::string portName, std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits,
              std::chrono::milliseconds settlePause = kSettlePause);
  ~SerialLink() override;

  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  bool Ready() const override { return m_ready; }
  // A link that is not ready (a file, NUL, refused settings) is never
  // written to or read from.
  bool WriteFrame(const std::uint8_t* frame) override;
  int ReadByte(std::uint8_t* byte) override;
  InputWait WaitReadable(Clock::time_point deadline) override;
  void DiscardInput() override;

  LinkStatus status() const { return m_status; }

  // Other line settings on the open port, without closing it and without
  // the settle pause (both platforms take new settings on an open port):
  // the scan for a sensor of unknown settings tries nine lines on one open.
  // What was received is dropped. False, and not ready until settings are
  // taken again, when the port refuses them; false at once on a link that
  // never opened.
  bool SetLineSettings(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits);

 private:
  // 8 bytes take 9.2 ms at 9600 baud (11 bits a character); 200 ms is plenty
  // for a driver whose queue is momentarily full.
  static constexpr std::chrono::milliseconds kWriteLimit{200};

  // Sets status and prints its diagnostic on standard error, the one line
  // an operator's log relies on; false, for the caller to return. A stale lock's text names the lock
  // file and is the platform file's own.
  bool Fail(LinkStatus status);
  // The settings check: known rate, parity and stop bits, or Fail.
  bool SettingsKnown();
  // A system call's failure ("last Error: 5").
  static void ReportError(long code);
  // A read that failed: reported once, and no read until DiscardInput.
  void ReadFailed(long code);
  // The time left until deadline, rounded up so that no wait ends early.
  static std::chrono::milliseconds TimeLeft(Clock::time_point deadline);
  // One read of whatever the driver holds into the empty buffer; false when
  // nothing came (m_readFailed tells a failure from an empty queue).
  bool Fill();

  // The platform's part.
  // Opens and configures the port (its name is never empty), drops what
  // was queued; false after a Fail.
  bool Open();
  // Applies m_baudRate, m_parity and m_stopBits to the open port and
  // checks what it holds; false after a Fail.
  bool Configure();
  bool IsOpen() const;
  // All 8 bytes within kWriteLimit.
  bool SendFrame(const std::uint8_t* frame);
  // Reads what is queued, at most kRxSize bytes, into m_rx; 0 when nothing
  // is there or the read failed.
  std::size_t ReadQueued();
  // Sleeps until a byte is readable or the deadline passes; the buffer is empty.
  InputWait WaitForInput(Clock::time_point deadline);
  void DropInput();
  // Waits until what was written has left the driver.
  void Drain();
  void Close();

#ifdef _WIN32
  void* m_port = nullptr;  // HANDLE; nullptr or INVALID_HANDLE_VALUE when not open
  std::uint32_t m_timeoutMs = 0xFFFFFFFFu;  // the read time-out now set, to skip repeats
#else
  int m_port = -1;  // file descriptor, -1 when the open failed
  bool m_exclusive = false;  // TIOCEXCL set by this link
  std::unique_ptr<UucpLock> m_lock;
#endif
  std::string m_portName;
  bool m_ready = false;
  std::uint32_t m_baudRate = 0;
  std::uint8_t m_parity = 0;
  std::uint8_t m_stopBits = 0;
  std::uint8_t m_byteSize = 8;
  LinkStatus m_status = LinkStatus::OpenFailed;
  // Set by a read that failed or met a hang-up; cleared by DiscardInput, so a
  // dead port costs one failed read (and one diagnostic) per transaction.
  bool m_readFailed = false;

  // Received, not yet handed out: m_rx[m_rxBegin, m_rxEnd).
  static constexpr std::size_t kRxSize = 256;
  std::uint8_t m_rx[kRxSize] = {};
  std::size_t m_rxBegin = 0;
  std::size_t m_rxEnd = 0;
};

}  // namespace movra
