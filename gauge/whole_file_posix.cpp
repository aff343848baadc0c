// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "whole_file_platform.h"

namespace movra::gauge::platform {

// Carries out the whole-file steps with POSIX calls, which leave the reason for a failure in
// errno; the UTF-8 path is used as it is.
std::optional<NativeName> NativePath(const std::string& utf8) { return utf8; }

int CreateNew(const NativeName& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long long WriteSome(int fd, const char* data, std::size_t size) {
  for (;;) {
    const long long n = ::write(fd, data, size);
    // Only an interrupted write is tried again here; a short count goes back to WriteWholeFile,
    // whose loop writes the rest.
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool SyncAndClose(int fd) {
  const bool synced = ::fsync(fd) == 0;
  // Kept because close() may overwrite errno: if both fail, the fsync error is reported.
  const int syncError = errno;
  // close() reports what a network file system had not yet written.
  const bool closed = ::close(fd) == 0;
  if (!synced) errno = syncError;
  return synced && closed;
}

void Close(int fd) { ::close(fd); }

void Remove(const NativeName& path) { ::unlink(path.c_str()); }

bool Replace(const NativeName& from, const NativeName& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

int SyncFolder(const std::string& utf8Folder) {
  // A folder we may not open for reading cannot be synced; nor can one on
  // a file system that does not sync folders (EINVAL).
  const int fd = ::open(utf8Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int why = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    why = errno == EINVAL ? 0 : errno;
    break;
  }
  ::close(fd);
  return why;
}

}  // namespace movra::gauge::platform
