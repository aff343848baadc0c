// SPDX-License-Identifier: GPL-3.0-or-later
// No min and max macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <string>
#include <thread>

#include "diagnostics.h"
#include "line_settings.h"
#include "port_name.h"
#include "port_presence.h"
#include "serial_link.h"
#include "utf8_win32.h"

namespace movra {
namespace {

constexpr const char* kBusy = "ERROR!!!";
constexpr const char* kRefused = "ALERT: could not set Serial port parameters\n";

// 8 bytes take 9.2 ms at 9600 baud (11 bits a character); 200 ms is plenty
// for a driver whose queue is momentarily full, as on Linux.
constexpr DWORD kWriteLimitMs = 200;

HANDLE Handle(void* h) { return static_cast<HANDLE>(h); }
bool IsOpen(void* h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Milliseconds until deadline, rounded up so that a read never ends early.
DWORD RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A COM port that wine maps onto a Linux pseudo-terminal. A pty forces 8 data
// bits and cannot hold parity at all: SetCommState takes the parity, and
// GetCommState reads back none for even and no defined value for odd (the
// pty keeps PARODD without PARENB, which wine does not translate; 8 was
// seen). It keeps the rate and the stop bits. Such a port is told by two
// things together: the process runs under wine (ntdll exports
// wine_get_version), and the port has no modem lines at all, which wine
// reports as ERROR_NOT_SUPPORTED from GetCommModemStatus (a pty knows no
// TIOCMGET). Every real adapter, under wine or on Windows, has its lines, so
// a real driver that drops parity still counts as refusing it.
bool IsWinePty(HANDLE port) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return false;
  DWORD lines = 0;
  return !GetCommModemStatus(port, &lines) && GetLastError() == ERROR_NOT_SUPPORTED;
}

}  // namespace

CSerialLink::CSerialLink(std::uint32_t baudRate, std::uint8_t parity,
                         std::uint8_t stopBits, std::chrono::milliseconds settlePause)
    : m_dwBaudRate(baudRate), m_byParity(parity), m_byStopBits(stopBits), m_byByteSize(8) {
  Open(settlePause);
}

void CSerialLink::Open(std::chrono::milliseconds settlePause) {
  m_bReady = false;

  const std::string name = g_portName;
  // Share mode 0: Windows lets one handle at a time have a COM port; a
  // second open, from any program, is refused with ERROR_ACCESS_DENIED.
  HANDLE port = INVALID_HANDLE_VALUE;
  if (!name.empty())
    port = CreateFileW(WideFromUtf8(DevicePath(name)).value_or(std::wstring()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  m_hPort = port;
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = name.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      DiagnosticF("ERROR: Handle was not attached. Reason: %s not available\n", g_portName.c_str());
      m_status = LinkStatus::NotFound;
    } else {
      Diagnostic(kBusy);
      // Wine says ERROR_SHARING_VIOLATION where Windows says access denied.
      m_status = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) ? LinkStatus::Busy
                                                                                   : LinkStatus::OpenFailed;
    }
    return;
  }

  // Before anything else: a device that is no serial port (NUL, a printer)
  // is never configured or written to.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    Diagnostic("failed to get current serial parameters");
    m_status = LinkStatus::NotATty;
    return;
  }

  if (!LineSettingsKnown(m_dwBaudRate, m_byParity, m_byStopBits)) {
    Diagnostic(kRefused);
    m_status = LinkStatus::SettingsRefused;
    return;
  }

  // The DCB's codes are the link's own: Parity 0 none, 1 odd, 2 even;
  // StopBits 0 one (ONESTOPBIT), 2 two (TWOSTOPBITS).
  dcb.BaudRate = m_dwBaudRate;
  dcb.ByteSize = m_byByteSize;
  dcb.Parity = m_byParity;
  dcb.StopBits = m_byStopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  // Received parity is not checked, as on Linux: a damaged answer fails its CRC.
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;  // RTS stays raised, as Linux leaves it after open
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // A line error must not stop every later read until ClearCommError.
  dcb.fAbortOnError = FALSE;

  // What counts is what the port reads back. SetCommState can fail though
  // the line settings were taken (under wine on a pty, where the modem
  // lines cannot be set), and a driver may take a DCB and hold something
  // else. Parity is not compared where the device cannot hold it.
  (void)SetCommState(port, &dcb);
  DCB applied{};
  applied.DCBlength = sizeof applied;
  if (!GetCommState(port, &applied) || applied.BaudRate != dcb.BaudRate || applied.ByteSize != dcb.ByteSize ||
      applied.StopBits != dcb.StopBits ||
      (applied.Parity != dcb.Parity && !IsWinePty(port))) {
    Diagnostic(kRefused);
    m_status = LinkStatus::SettingsRefused;
    return;
  }

  // Reads in waitReadable return as soon as one byte is there, or after the
  // time left (ReadTotalTimeoutConstant, set per wait); writes give up after
  // kWriteLimitMs.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 200;
  timeouts.WriteTotalTimeoutConstant = kWriteLimitMs;
  if (!SetCommTimeouts(port, &timeouts)) {
    Diagnostic(kRefused);
    m_status = LinkStatus::SettingsRefused;
    return;
  }
  m_dwTimeoutMs = timeouts.ReadTotalTimeoutConstant;

  m_bReady = true;
  m_status = LinkStatus::Ready;
  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  // Bytes that arrive during the pause stay queued for the first request.
  std::this_thread::sleep_for(settlePause);
}

CSerialLink::~CSerialLink() {
  if (m_bReady) {
    // A register write is often the last thing sent before the link is
    // replaced at a new rate. Let it reach the sensor first: FlushFileBuffers
    // waits for the driver's queue; USB adapters pass bytes on in frames of
    // up to 16 ms.
    FlushFileBuffers(Handle(m_hPort));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_bReady = false;
  if (IsOpen(m_hPort)) CloseHandle(Handle(m_hPort));
  m_hPort = nullptr;
}

bool CSerialLink::WriteFrame(const std::uint8_t* frame) {
  // A device that failed its set-up (NUL, a file) is never written to.
  if (!m_bReady) return false;
  DWORD sent = 0;
  if (!WriteFile(Handle(m_hPort), frame, 8, &sent, nullptr)) {
    // A pulled adapter: ERROR_NOT_READY under wine; ERROR_BAD_COMMAND or
    // ERROR_ACCESS_DENIED from Windows' USB serial drivers.
    DiagnosticF("last Error: %d\n", static_cast<int>(GetLastError()));
    return false;
  }
  return sent == 8;  // fewer: the write time-out passed
}

bool CSerialLink::Fill() {
  m_rxBegin = m_rxEnd = 0;
  if (m_bReadFailed || !m_bReady) return false;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(Handle(m_hPort), &errors, &stat)) {
    DiagnosticF("last Error: %d\n", static_cast<int>(GetLastError()));
    m_bReadFailed = true;
    return false;
  }
  if (stat.cbInQue == 0) return false;
  // No more than is queued, so the read returns at once whatever time-out
  // is set.
  const DWORD want = stat.cbInQue < kRxSize ? stat.cbInQue : static_cast<DWORD>(kRxSize);
  DWORD got = 0;
  if (!ReadFile(Handle(m_hPort), m_rx, want, &got, nullptr)) {
    DiagnosticF("last Error: %d\n", static_cast<int>(GetLastError()));
    m_bReadFailed = true;
    return false;
  }
  m_rxEnd = got;
  return got > 0;
}

int CSerialLink::ReadByte(std::uint8_t* byte) {
  if (m_rxBegin == m_rxEnd && !Fill()) return 0;
  *byte = m_rx[m_rxBegin++];
  return 1;
}

WaitResult CSerialLink::waitReadable(Clock::time_point deadline) {
  if (m_rxBegin != m_rxEnd) return WaitResult::Readable;
  if (m_bReadFailed || !m_bReady) return WaitResult::Failed;
  for (;;) {
    // Queued bytes are taken at once; ClearCommError also finds a pulled
    // adapter before the read below would wait out its whole time-out.
    if (Fill()) return WaitResult::Readable;
    if (m_bReadFailed) return WaitResult::Failed;
    const DWORD left = RemainingMs(deadline);
    if (left == 0) return WaitResult::TimedOut;
    // With ReadIntervalTimeout and ReadTotalTimeoutMultiplier at MAXDWORD,
    // Windows' ReadFile returns as soon as a byte is there, or after
    // ReadTotalTimeoutConstant ms with none, and sleeps meanwhile
    // (WaitCommEvent would poll every 1 ms under wine). Wine ends the read
    // only when the whole count came or the time is up, so the wait asks
    // for one byte; Fill takes the rest of the answer as it arrives.
    if (left != m_dwTimeoutMs) {
      COMMTIMEOUTS timeouts{};
      timeouts.ReadIntervalTimeout = MAXDWORD;
      timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
      timeouts.ReadTotalTimeoutConstant = left;
      timeouts.WriteTotalTimeoutConstant = kWriteLimitMs;
      if (!SetCommTimeouts(Handle(m_hPort), &timeouts)) {
        DiagnosticF("last Error: %d\n", static_cast<int>(GetLastError()));
        m_bReadFailed = true;
        return WaitResult::Failed;
      }
      m_dwTimeoutMs = left;
    }
    DWORD got = 0;
    if (!ReadFile(Handle(m_hPort), m_rx, 1, &got, nullptr)) {
      DiagnosticF("last Error: %d\n", static_cast<int>(GetLastError()));
      m_bReadFailed = true;
      return WaitResult::Failed;
    }
    if (got > 0) {
      m_rxBegin = 0;
      m_rxEnd = got;
      return WaitResult::Readable;
    }
  }
}

void CSerialLink::discardInput() {
  m_rxBegin = m_rxEnd = 0;
  if (m_bReady) PurgeComm(Handle(m_hPort), PURGE_RXCLEAR);
  m_bReadFailed = false;
}

}  // namespace movra
