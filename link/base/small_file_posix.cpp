// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "small_file_platform.h"

namespace movra {

void ReadSmallFileInto(const std::string& path, SmallFile* file) {
  // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a
  // writer; fstat then tells it from a regular file. O_NOCTTY: a terminal's
  // name never makes it the process's controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) file->status = SmallFileStatus::Missing;
    else file->systemError = errno;
    return;
  }
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    file->systemError = errno;
  } else if (!S_ISREG(s.st_mode)) {
    file->status = SmallFileStatus::NotRegular;
  } else {
    // The mode of the file that was read, not of whatever the name means now.
    file->mode = static_cast<unsigned>(s.st_mode & 07777);
    ReadUpToLimit(file, [fd](char* data, std::size_t size) -> long long {
      for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
      }
    });
  }
  ::close(fd);
}

}  // namespace movra
