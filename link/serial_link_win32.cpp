// SPDX-License-Identifier: GPL-3.0-or-later
// No min and max macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <string>

#include "port_presence.h"
#include "serial_link.h"
#include "utf8_win32.h"

namespace movra {
namespace {

HANDLE Handle(void* h) { return static_cast<HANDLE>(h); }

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

// Reads in WaitReadable return as soon as one byte is there, or after
// readMs with none; writes give up after writeMs.
bool SetTimeouts(HANDLE port, DWORD readMs, DWORD writeMs) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = readMs;
  timeouts.WriteTotalTimeoutConstant = writeMs;
  return SetCommTimeouts(port, &timeouts);
}

}  // namespace

bool SerialLink::Open() {
  // Share mode 0: Windows lets one handle at a time have a COM port; a
  // second open, from any program, is refused with ERROR_ACCESS_DENIED.
  const HANDLE port = CreateFileW(WideFromUtf8(DevicePath(m_portName)).value_or(std::wstring()).c_str(),
                                  GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  m_port = port;
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return Fail(LinkStatus::NotFound);
    // Wine says ERROR_SHARING_VIOLATION where Windows says access denied.
    return Fail((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) ? LinkStatus::Busy
                                                                                 : LinkStatus::OpenFailed);
  }

  // Before anything else: a device that is no serial port (NUL, a printer)
  // is never configured or written to.
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (!GetCommState(port, &probe)) return Fail(LinkStatus::NotATty);
  if (!Configure()) return false;

  // The read time-out is set per wait; 200 ms until the first.
  m_timeoutMs = 200;
  if (!SetTimeouts(port, m_timeoutMs, static_cast<DWORD>(kWriteLimit.count())))
    return Fail(LinkStatus::SettingsRefused);

  PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return true;
}

bool SerialLink::Configure() {
  const HANDLE port = Handle(m_port);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return Fail(LinkStatus::NotATty);
  if (!SettingsKnown()) return false;

  // The DCB's codes are the link's own: Parity 0 none, 1 odd, 2 even;
  // StopBits 0 one (ONESTOPBIT), 2 two (TWOSTOPBITS).
  dcb.BaudRate = m_baudRate;
  dcb.ByteSize = m_byteSize;
  dcb.Parity = m_parity;
  dcb.StopBits = m_stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  // Received parity is not checked, as on Linux: a damaged answer fails its CRC.
  dcb.fParity = FALSE;
  // No flow control of any kind; DTR off and RTS raised, as on Linux.
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = dcb.fInX = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fErrorChar = dcb.fNull = FALSE;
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
      applied.StopBits != dcb.StopBits || (applied.Parity != dcb.Parity && !IsWinePty(port)))
    return Fail(LinkStatus::SettingsRefused);
  return true;
}

bool SerialLink::IsOpen() const { return m_port != nullptr && m_port != INVALID_HANDLE_VALUE; }

void SerialLink::Drain() { FlushFileBuffers(Handle(m_port)); }

void SerialLink::Close() {
  if (m_port != nullptr && m_port != INVALID_HANDLE_VALUE) CloseHandle(Handle(m_port));
  m_port = nullptr;
}

bool SerialLink::SendFrame(const std::uint8_t* frame) {
  DWORD sent = 0;
  if (!WriteFile(Handle(m_port), frame, 8, &sent, nullptr)) {
    // A pulled adapter: ERROR_NOT_READY under wine; ERROR_BAD_COMMAND or
    // ERROR_ACCESS_DENIED from Windows' USB serial drivers.
    ReportError(static_cast<long>(GetLastError()));
    return false;
  }
  return sent == 8;  // fewer: the write time-out passed
}

std::size_t SerialLink::ReadQueued() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(Handle(m_port), &errors, &stat)) {
    ReadFailed(static_cast<long>(GetLastError()));
    return 0;
  }
  if (stat.cbInQue == 0) return 0;
  // No more than is queued, so the read returns at once whatever time-out
  // is set.
  const DWORD want = stat.cbInQue < kRxSize ? stat.cbInQue : static_cast<DWORD>(kRxSize);
  DWORD got = 0;
  if (!ReadFile(Handle(m_port), m_rx, want, &got, nullptr)) {
    ReadFailed(static_cast<long>(GetLastError()));
    return 0;
  }
  return got;
}

InputWait SerialLink::WaitForInput(Clock::time_point deadline) {
  for (;;) {
    // Queued bytes are taken at once; ClearCommError also finds a pulled
    // adapter before the read below would wait out its whole time-out.
    if (Fill()) return InputWait::Readable;
    if (m_readFailed) return InputWait::Failed;
    const DWORD left = static_cast<DWORD>(TimeLeft(deadline).count());
    if (left == 0) return InputWait::TimedOut;
    // With ReadIntervalTimeout and ReadTotalTimeoutMultiplier at MAXDWORD,
    // Windows' ReadFile returns as soon as a byte is there, or after
    // ReadTotalTimeoutConstant ms with none, and sleeps meanwhile
    // (WaitCommEvent would poll every 1 ms under wine). Wine ends the read
    // only when the whole count came or the time is up, so the wait asks
    // for one byte; Fill takes the rest of the answer as it arrives.
    if (left != m_timeoutMs) {
      if (!SetTimeouts(Handle(m_port), left, static_cast<DWORD>(kWriteLimit.count()))) {
        ReadFailed(static_cast<long>(GetLastError()));
        return InputWait::Failed;
      }
      m_timeoutMs = left;
    }
    DWORD got = 0;
    if (!ReadFile(Handle(m_port), m_rx, 1, &got, nullptr)) {
      ReadFailed(static_cast<long>(GetLastError()));
      return InputWait::Failed;
    }
    if (got > 0) {
      m_rxBegin = 0;
      m_rxEnd = got;
      return InputWait::Readable;
    }
  }
}

void SerialLink::DropInput() { PurgeComm(Handle(m_port), PURGE_RXCLEAR); }

}  // namespace movra
