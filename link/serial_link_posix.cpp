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

#include "diagnostics.h"
#include "port_presence.h"
#include "posix_speed.h"
#include "uucp_lock.h"

namespace movra {
namespace {

// A pseudo-terminal's slave side (major 136..143) forces 8 data bits and
// cannot hold PARENB; it keeps PARODD and CSTOPB.
bool IsPtySlave(int fd) {
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISCHR(s.st_mode)) return false;
  const unsigned m = major(s.st_rdev);
  return m >= 136 && m <= 143;
}

// Busy by another's exclusive flag. When the port's lock file names a
// process that has ended, the flag has outlived it (the pseudo-terminal of
// a program killed by SIGKILL keeps it while its other end stays open):
// said, with what to do, since nobody holds the port that could let it go.
LinkStatus ExclusiveHolder(const std::string& path) {
  const pid_t ended = UucpLock::EndedOwner(path);
  if (ended <= 0) return LinkStatus::Busy;
  Diagnostic("the exclusive flag of " + path + " is set, but its lock file " + UucpLock::LockDirectory() + "/" +
             UucpLock::LockName(path) + " names process " + std::to_string(ended) +
             ", which has ended: the flag outlived it; end the program at the port's other end (a "
             "pseudo-terminal's) or unplug the adapter to clear it\n");
  return LinkStatus::ExclusiveLeftOver;
}

}  // namespace

bool SerialLink::Open() {
  const std::string path = DevicePath(m_portName);
  m_port = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_port < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENODEV || error == ENXIO) return Fail(LinkStatus::NotFound);
    return Fail((error == EACCES || error == EPERM) ? LinkStatus::PermissionDenied
                : (error == EBUSY)                  ? ExclusiveHolder(path)
                                                    : LinkStatus::OpenFailed);
  }

  // Before anything else: a path that is not a terminal is never locked,
  // configured or written to.
  termios tio{};
  if (::tcgetattr(m_port, &tio) != 0) return Fail(LinkStatus::NotATty);

  // Exclusive use, as far as Linux can tell that someone else has the port:
  // - another holder's exclusive flag (root passes it, so it is read back);
  // - a lock on the device (flock: every link of this system takes one);
  // - a UUCP lock file naming a live process (cu, minicom and the like).
  // A program that opened the port without any of these cannot be told.
  int exclusive = 0;
  const bool othersExclusive = ::ioctl(m_port, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  auto lock = std::make_unique<UucpLock>();
  const bool othersHold = othersExclusive || ::flock(m_port, LOCK_EX | LOCK_NB) != 0;
  const UucpLock::Result locked = othersHold ? UucpLock::Result::HeldByOther : lock->Acquire(path);
  if (locked == UucpLock::Result::HeldByOther || locked == UucpLock::Result::StaleKept) {
    if (locked == UucpLock::Result::StaleKept) {
      // Nobody holds the port, but a lock another user left (root's, in the
      // sticky lock directory) is not ours to remove.
      const pid_t owner = lock->staleOwner();
      const std::string what = owner > 0 ? "process " + std::to_string(owner) + " has ended" : "it names no process";
      Diagnostic("stale lock file " + lock->lockPath() + ": " + what +
                 ", and this user may not remove the file; an administrator must remove it\n");
    }
    Close();
    return Fail(locked == UucpLock::Result::StaleKept ? LinkStatus::StaleLock
                : othersExclusive                     ? ExclusiveHolder(path)
                                                      : LinkStatus::Busy);
  }
  m_lock = std::move(lock);
  m_exclusive = ::ioctl(m_port, TIOCEXCL) == 0;
  if (!Configure()) return false;

  // DTR held off. A device without modem lines (a pty) refuses the request;
  // that is not an error.
  int dtr = TIOCM_DTR;
  ::ioctl(m_port, TIOCMBIC, &dtr);

  // USB adapters otherwise hold each answer back up to 16 ms.
  serial_struct serial{};
  if (::ioctl(m_port, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(m_port, TIOCSSERIAL, &serial);
  }

  ::tcflush(m_port, TCIOFLUSH);
  return true;
}

bool SerialLink::Configure() {
  termios tio{};
  if (::tcgetattr(m_port, &tio) != 0) return Fail(LinkStatus::NotATty);
  speed_t speed{};
  if (!SettingsKnown()) return false;
  if (!PosixSpeedFor(m_baudRate, &speed)) return Fail(LinkStatus::SettingsRefused);

  // cfmakeraw clears the parity and stop-bit flags, so they come after it.
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  if (m_parity == 1) tio.c_cflag |= PARENB | PARODD;
  if (m_parity == 2) tio.c_cflag |= PARENB;
  if (m_stopBits == 2) tio.c_cflag |= CSTOPB;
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
  (void)::tcsetattr(m_port, TCSANOW, &tio);
  termios applied{};
  const tcflag_t held = IsPtySlave(m_port) ? (CSIZE | PARODD | CSTOPB) : (CSIZE | PARENB | PARODD | CSTOPB);
  if (::tcgetattr(m_port, &applied) != 0 || ::cfgetospeed(&applied) != speed ||
      (applied.c_cflag & held) != (tio.c_cflag & held))
    return Fail(LinkStatus::SettingsRefused);
  return true;
}

bool SerialLink::IsOpen() const { return m_port >= 0; }

void SerialLink::Drain() { ::tcdrain(m_port); }

void SerialLink::Close() {
  if (m_port < 0) return;
  // The exclusive flag belongs to the tty, not to this descriptor: it would
  // outlive the close while anyone else holds the device open, and refuse
  // the next link of a normal user.
  if (m_exclusive) ::ioctl(m_port, TIOCNXCL);
  ::close(m_port);  // also drops the flock
  m_port = -1;
  if (m_lock) m_lock->Release();
}

bool SerialLink::SendFrame(const std::uint8_t* frame) {
  const auto deadline = Clock::now() + kWriteLimit;
  std::size_t sent = 0;
  while (sent < 8) {
    const ssize_t n = ::write(m_port, frame + sent, 8 - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd pfd{m_port, POLLOUT, 0};
    const int wait = static_cast<int>(TimeLeft(deadline).count());
    if (wait == 0) return false;
    const int rc = ::poll(&pfd, 1, wait);
    if (rc < 0 && errno != EINTR) return false;
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

std::size_t SerialLink::ReadQueued() {
  const ssize_t n = ::read(m_port, m_rx, kRxSize);
  if (n > 0) return static_cast<std::size_t>(n);
  if (n == 0) {
    // With O_NONBLOCK an empty queue reads as EAGAIN; 0 means the line hung up.
    m_readFailed = true;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    ReadFailed(errno);
  }
  return 0;
}

InputWait SerialLink::WaitForInput(Clock::time_point deadline) {
  for (;;) {
    pollfd pfd{m_port, POLLIN, 0};
    const int rc = ::poll(&pfd, 1, static_cast<int>(TimeLeft(deadline).count()));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return InputWait::Failed;
    }
    if (rc == 0) {
      if (Clock::now() >= deadline) return InputWait::TimedOut;
      continue;
    }
    if (pfd.revents & POLLIN) return InputWait::Readable;
    return InputWait::Failed;  // POLLHUP, POLLERR, POLLNVAL
  }
}

void SerialLink::DropInput() { ::tcflush(m_port, TCIFLUSH); }

}  // namespace movra
