// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <windows.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "utf8_win32.h"
#include "whole_file_platform.h"

namespace movra::gauge::platform {

// Carries out the whole-file steps with the C runtime's descriptors, and the final rename with
// MoveFileExW. WriteWholeFile builds its messages from errno, so where the path conversion or the
// rename fails, errno is set here by hand.
std::optional<NativeName> NativePath(const std::string& utf8) {
  auto wide = WideFromUtf8(utf8);
  if (!wide) {
    errno = EINVAL;
    return std::nullopt;
  }
  return std::move(*wide);
}

// Binary: a line end stays exactly CR LF.
int CreateNew(const NativeName& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long long WriteSome(int fd, const char* data, std::size_t size) {
  // _write returns an int, so one call is held to INT_MAX bytes; the loop in WriteWholeFile sends
  // what remains.
  return _write(fd, data, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

bool SyncAndClose(int fd) {
  const bool synced = _commit(fd) == 0;
  const int syncError = errno;
  const bool closed = _close(fd) == 0;
  // If both calls fail, the _commit error is the one reported.
  if (!synced) errno = syncError;
  return synced && closed;
}

void Close(int fd) { _close(fd); }

void Remove(const NativeName& path) { _wunlink(path.c_str()); }

bool Replace(const NativeName& from, const NativeName& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  // MoveFileExW reports through GetLastError, not errno; a code not listed becomes EIO, so that no
  // stale errno is read.
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
  }
  return false;
}

// Windows has no sync of a folder's entries on their own: the rename's
// MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
int SyncFolder(const std::string&) { return 0; }

}  // namespace movra::gauge::platform
