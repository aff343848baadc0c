// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial_link.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "diagnostics.h"
#include "line_settings.h"
#include "port_name.h"
#include "port_presence.h"
#include "posix_speed.h"
#include "uucp_lock.h"

namespace movra {
namespace {

constexpr const char* kBusy = "ERROR!!!";
constexpr const char* kRefused = "ALERT: could not set Serial port parameters\n";

// Milliseconds until deadline, rounded up so that poll never wakes early.
int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A pseudo-terminal's slave side (major 136..143) forces 8 data bits and
// cannot hold PARENB; it keeps PARODD and CSTOPB.
bool IsPtySlave(int fd) {
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISCHR(s.st_mode)) return false;
  const unsigned m = major(s.st_rdev);
  return m >= 136 && m <= 143;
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
  const std::string path = DevicePath(name);

  // An empty name names no device (it would open the directory /dev).
  if (!name.empty()) m_hPort = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_hPort < 0) {
    const int error = name.empty() ? ENOENT : errno;
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      DiagnosticF("ERROR: Handle was not attached. Reason: %s not available\n", g_portName.c_str());
      m_status = LinkStatus::NotFound;
    } else {
      Diagnostic(kBusy);
      m_status = (error == EACCES || error == EPERM) ? LinkStatus::PermissionDenied
                 : (error == EBUSY)                  ? LinkStatus::Busy
                                                     : LinkStatus::OpenFailed;
    }
    return;
  }

  // Before anything else: a path that is not a terminal is never locked,
  // configured or written to.
  termios tio{};
  if (::tcgetattr(m_hPort, &tio) != 0) {
    Diagnostic("failed to get current serial parameters");
    m_status = LinkStatus::NotATty;
    return;
  }

  // Exclusive use, as far as Linux can tell that someone else has the port:
  // - another holder's exclusive flag (root passes it, so it is read back);
  // - a lock on the device (flock: every link of this system takes one);
  // - a UUCP lock file naming a live process (cu, minicom and the like).
  // A program that opened the port without any of these cannot be told.
  int exclusive = 0;
  const bool othersExclusive = ::ioctl(m_hPort, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  auto lock = std::make_unique<UucpLock>();
  const bool othersHold = othersExclusive || ::flock(m_hPort, LOCK_EX | LOCK_NB) != 0;
  const UucpLock::Result locked = othersHold ? UucpLock::Result::HeldByOther : lock->Acquire(path);
  if (locked == UucpLock::Result::HeldByOther || locked == UucpLock::Result::StaleKept) {
    if (locked == UucpLock::Result::StaleKept) {
      // Nobody holds the port, but a lock another user left (root's, in the
      // sticky lock directory) is not ours to remove.
      const pid_t owner = lock->staleOwner();
      const std::string what = owner > 0 ? "process " + std::to_string(owner) + " has ended" : "it names no process";
      Diagnostic("stale lock file " + lock->lockPath() + ": " + what +
                 ", and this user may not remove the file; an administrator must remove it\n");
      m_status = LinkStatus::StaleLock;
    } else {
      Diagnostic(kBusy);
      m_status = LinkStatus::Busy;
    }
    ::close(m_hPort);
    m_hPort = -1;
    return;
  }
  m_lock = std::move(lock);
  m_bExclusive = ::ioctl(m_hPort, TIOCEXCL) == 0;

  speed_t speed{};
  if (!LineSettingsKnown(m_dwBaudRate, m_byParity, m_byStopBits) || !PosixSpeedFor(m_dwBaudRate, &speed)) {
    Diagnostic(kRefused);
    m_status = LinkStatus::SettingsRefused;
    return;
  }

  // cfmakeraw clears the parity and stop-bit flags, so they come after it.
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  if (m_byParity == 1) tio.c_cflag |= PARENB | PARODD;
  if (m_byParity == 2) tio.c_cflag |= PARENB;
  if (m_byStopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // VMIN 1 with O_NONBLOCK: an empty queue reads as EAGAIN, so a read of 0
  // bytes can only mean a hang-up (VMIN 0 would return 0 for "no data").
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);

  // What counts is what the port reads back. tcsetattr succeeds when any
  // part was taken, and glibc fails it with EINVAL when the driver dropped
  // PARENB, which a pseudo-terminal always does, though it holds the rest.
  (void)::tcsetattr(m_hPort, TCSANOW, &tio);
  termios applied{};
  const tcflag_t held = IsPtySlave(m_hPort) ? (CSIZE | PARODD | CSTOPB) : (CSIZE | PARENB | PARODD | CSTOPB);
  if (::tcgetattr(m_hPort, &applied) != 0 || ::cfgetospeed(&applied) != speed ||
      (applied.c_cflag & held) != (tio.c_cflag & held)) {
    Diagnostic(kRefused);
    m_status = LinkStatus::SettingsRefused;
    return;
  }

  // DTR held off. A device without modem lines (a pty) refuses the request;
  // that is not an error.
  int dtr = TIOCM_DTR;
  ::ioctl(m_hPort, TIOCMBIC, &dtr);

  // USB adapters otherwise hold each answer back up to 16 ms.
  serial_struct serial{};
  if (::ioctl(m_hPort, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(m_hPort, TIOCSSERIAL, &serial);
  }

  m_bReady = true;
  m_status = LinkStatus::Ready;
  ::tcflush(m_hPort, TCIOFLUSH);
  // Bytes that arrive during the pause stay queued for the first request.
  std::this_thread::sleep_for(settlePause);
}

CSerialLink::~CSerialLink() {
  if (m_bReady) {
    // A register write is often the last thing sent before the link is
    // replaced at a new rate. Let it reach the sensor first: tcdrain covers
    // the UART; USB adapters pass bytes on in frames of up to 16 ms.
    ::tcdrain(m_hPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_bReady = false;
  if (m_hPort < 0) return;
  // The exclusive flag belongs to the tty, not to this descriptor: it would
  // outlive the close while anyone else holds the device open, and refuse
  // the next link of a normal user.
  if (m_bExclusive) ::ioctl(m_hPort, TIOCNXCL);
  ::close(m_hPort);  // also drops the flock
  if (m_lock) m_lock->Release();
}

bool CSerialLink::WriteFrame(const std::uint8_t* frame) {
  // 8 bytes take 9.2 ms at 9600 baud (11 bits a character); 200 ms is plenty
  // for a driver whose queue is momentarily full.
  const auto deadline = Clock::now() + std::chrono::milliseconds(200);
  std::size_t sent = 0;
  while (sent < 8) {
    const ssize_t n = ::write(m_hPort, frame + sent, 8 - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd pfd{m_hPort, POLLOUT, 0};
    const int wait = RemainingMs(deadline);
    if (wait == 0) return false;
    const int rc = ::poll(&pfd, 1, wait);
    if (rc < 0 && errno != EINTR) return false;
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

bool CSerialLink::Fill() {
  m_rxBegin = m_rxEnd = 0;
  if (m_bReadFailed || m_hPort < 0) return false;
  const ssize_t n = ::read(m_hPort, m_rx, kRxSize);
  if (n > 0) {
    m_rxEnd = static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0) {
    // With O_NONBLOCK an empty queue reads as EAGAIN; 0 means the line hung up.
    m_bReadFailed = true;
    return false;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
  DiagnosticF("last Error: %d\n", errno);
  m_bReadFailed = true;
  return false;
}

int CSerialLink::ReadByte(std::uint8_t* byte) {
  if (m_rxBegin == m_rxEnd && !Fill()) return 0;
  *byte = m_rx[m_rxBegin++];
  return 1;
}

WaitResult CSerialLink::waitReadable(Clock::time_point deadline) {
  if (m_rxBegin != m_rxEnd) return WaitResult::Readable;
  if (m_bReadFailed || m_hPort < 0) return WaitResult::Failed;
  for (;;) {
    pollfd pfd{m_hPort, POLLIN, 0};
    const int rc = ::poll(&pfd, 1, RemainingMs(deadline));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (rc == 0) {
      if (Clock::now() >= deadline) return WaitResult::TimedOut;
      continue;
    }
    if (pfd.revents & POLLIN) return WaitResult::Readable;
    return WaitResult::Failed;  // POLLHUP, POLLERR, POLLNVAL
  }
}

void CSerialLink::discardInput() {
  m_rxBegin = m_rxEnd = 0;
  if (m_hPort >= 0) ::tcflush(m_hPort, TCIFLUSH);
  m_bReadFailed = false;
}

}  // namespace movra
