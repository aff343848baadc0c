// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "standard_stream_channel.h"

namespace movra::cli {
namespace {

// Standard output and error that were closed when the program started:
// set once in main, before any thread.
bool g_closedAtStart[3] = {false, false, false};

// The stream keeps its blocking mode: the file description is shared with
// the shell and whoever else writes to the terminal. A write waits for
// room in poll, beside a wake pipe, and then writes no more than PIPE_BUF
// bytes, which a pipe with room takes whole at once.
class PosixChannel final : public OutputChannel {
 public:
  explicit PosixChannel(int fd) : m_fd(fd) {
    // A regular file or the null device takes a write without a reader
    // to wait for: no poll before it (the null device is char 1:3).
    struct stat st {};
    m_neverWaits = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      m_wakeRead = fds[0];
      m_wakeWrite = fds[1];
    }
  }
  ~PosixChannel() override {
    if (m_wakeRead >= 0) ::close(m_wakeRead);
    if (m_wakeWrite >= 0) ::close(m_wakeWrite);
  }

  Result Write(const char* data, std::size_t size, bool atOnce, std::size_t* written) override {
    *written = 0;
    if (m_fd >= 0 && m_fd <= 2 && g_closedAtStart[m_fd]) return Result::Closed;  // no reader ever came
    while (*written < size) {
      pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
      const int ready = ::poll(fds, !atOnce && m_wakeRead >= 0 ? 2 : 1, atOnce ? 0 : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Result::Closed;
      if (ready == 0) return Result::Interrupted;  // atOnce, and no room
      if (fds[1].revents) return Result::Interrupted;  // the byte stays: every later waiting Write returns too
      if (fds[0].revents & POLLNVAL) return Result::Closed;
      // Whole lines only, so that an interrupt never leaves half of one.
      std::size_t chunk = size - *written;
      if (chunk > PIPE_BUF) {
        const char* end = data + *written;
        std::size_t last = PIPE_BUF;
        while (last > 0 && end[last - 1] != '\n') --last;
        chunk = last > 0 ? last : PIPE_BUF;
      }
      const ssize_t n = ::write(m_fd, data + *written, chunk);
      if (n > 0) {
        *written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // EPIPE (SIGPIPE is ignored), EBADF (no standard output), EIO, ENOSPC:
      // nothing more will reach a reader.
      return Result::Closed;
    }
    return Result::Written;
  }

  Result WriteAtOnce(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (m_fd >= 0 && m_fd <= 2 && g_closedAtStart[m_fd]) return Result::Closed;
    if (!m_neverWaits) return Write(data, size, true, written);
    while (*written < size) {
      const ssize_t n = ::write(m_fd, data + *written, size - *written);
      if (n > 0) *written += static_cast<std::size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else return Result::Interrupted;  // the writer thread writes it again and sees why
    }
    return Result::Written;
  }

  void Interrupt() override {
    const char byte = 0;
    while (::write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int m_fd;
  bool m_neverWaits = false;
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
};

}  // namespace

void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, the ones below being open by now.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
    g_closedAtStart[fd] = true;
  }
}

std::unique_ptr<OutputChannel> OutputChannel::Open(bool toError) {
  return std::make_unique<PosixChannel>(toError ? STDERR_FILENO : STDOUT_FILENO);
}

}  // namespace movra::cli
