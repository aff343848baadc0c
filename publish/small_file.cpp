// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>

#include "utf8_win32.h"
#else
#include <unistd.h>
#endif

namespace movra::publish {
namespace {

// Each platform's few calls; both C runtimes have these, under their names.
#ifdef _WIN32
int OpenForReading(const std::string& path) {
  const auto wide = WideFromUtf8(path);
  // A failed conversion sets errno by hand, because ReadSmallFile takes its reason from errno for
  // any negative descriptor.
  if (!wide) {
    errno = EINVAL;
    return -1;
  }
  // Binary mode keeps CR LF pairs as they are and does not take a Ctrl+Z byte for the end of the
  // file.
  return _wopen(wide->c_str(), _O_RDONLY | _O_BINARY);
}
bool RegularFile(int fd, unsigned* mode) {
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) return false;
  *mode = 0;
  return (st.st_mode & _S_IFMT) == _S_IFREG;
}
long long ReadSome(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }
void CloseFd(int fd) { _close(fd); }
#else
int OpenForReading(const std::string& path) {
  // O_NONBLOCK: the open of a FIFO returns at once, and fstat says what it is.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
bool RegularFile(int fd, unsigned* mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  *mode = static_cast<unsigned>(st.st_mode & 07777);
  return S_ISREG(st.st_mode);
}
long long ReadSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
void CloseFd(int fd) { ::close(fd); }
#endif

}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t limit, SmallFile* file, std::string* error) {
  const int fd = OpenForReading(path);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  SmallFile read;
  bool ok = false;
  // RegularFile returns false both when fstat fails and when the file is of another kind. Only the
  // first sets errno, so a zero left here selects the "not a regular file" text.
  errno = 0;
  if (!RegularFile(fd, &read.mode)) {
    *error = errno ? std::strerror(errno) : "not a regular file";
  } else {
    char buffer[4096];
    for (;;) {
      const long long n = ReadSome(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = std::strerror(errno);
        break;
      }
      if (n == 0) {
        ok = true;
        break;
      }
      read.content.append(buffer, static_cast<std::size_t>(n));
      // Checked after each append, so content passes the limit by at most one buffer. With a limit
      // of 5000, a file of 5000 bytes arrives as 4096 and 904 and is accepted; one of 5001 is
      // refused.
      if (read.content.size() > limit) {
        *error = "larger than " + std::to_string(limit) + " bytes";
        break;
      }
    }
  }
  CloseFd(fd);
  // The caller's file is replaced only after a read to the end; on failure it keeps what it held.
  if (ok) *file = std::move(read);
  return ok;
}

}  // namespace movra::publish
