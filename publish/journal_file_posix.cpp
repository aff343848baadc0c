// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "journal_file.h"

namespace movra::publish::journal_file {
namespace {

// Returns false in every case, so callers can end with "return Failed(error)" or "ok ||
// Failed(error)". It reads errno, so no other system call may come between the failed one and
// this.
bool Failed(std::string* error) {
  *error = std::strerror(errno);
  return false;
}

std::string FolderOf(const std::string& path) {
  // "/a/b.journal" gives "/a", "/b" gives "/", and a bare "b" gives ".", so Replace has a folder
  // to open in each case.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Open(const std::string& path, int flags, File* file, std::string* error) {
  file->fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  return file->fd >= 0 || Failed(error);
}

}  // namespace

std::string UserFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Movra/outbox";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/Movra/outbox";
  return {};
}

bool MakeFolders(const std::string& path, std::string* error) {
  // "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1 keeps a leading slash from giving an
  // empty first part.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Failed(error);
  }
  // mkdir says EEXIST for a plain file too, so only this check tells whether the path ended up as
  // a folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Failed(error);
  if (!S_ISDIR(st.st_mode)) {
    *error = "not a folder";
    return false;
  }
  return true;
}

bool OpenAppend(const std::string& path, File* file, std::string* error) {
  return Open(path, O_APPEND, file, error);
}

bool CreateEmpty(const std::string& path, File* file, std::string* error) {
  return Open(path, O_TRUNC, file, error);
}

bool WriteAll(File file, const char* data, std::size_t size, std::string* error) {
  while (size > 0) {
    // write may take fewer bytes than asked: of 100 it may take 60, and the next round offers the
    // other 40. A signal before the first byte (EINTR) just repeats the call.
    const ssize_t n = ::write(file.fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so one is chosen here; otherwise Failed would report a stale
      // error.
      if (n == 0) errno = ENOSPC;
      return Failed(error);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncData(File file, std::string* error) { return ::fdatasync(file.fd) == 0 || Failed(error); }

void Close(File* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
}

bool Replace(const std::string& from, const std::string& to, std::string* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Failed(error);
  // The rename itself lives in the folder, so the folder is synced for it to survive a power cut.
  // If that sync fails, the result is false although the new name is already in place.
  const int folder = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return true;  // a folder we may not read: its entry is synced with the next sync of its files
  const bool synced = ::fsync(folder) == 0 || Failed(error);
  ::close(folder);
  return synced;
}

bool Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

Lock::~Lock() {
  // The file stays: removed, a process that had opened it just before
  // would hold a lock on a name nobody else sees.
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

bool Lock::Take(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return Failed(error);
  // LOCK_NB refuses at once instead of waiting for the holder. The lock belongs to this open of
  // the file, so closing fd releases it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept because close may overwrite errno.
    const int why = errno;
    ::close(fd);
    *error = why == EWOULDBLOCK ? "in use by another program" : std::strerror(why);
    return false;
  }
  m_path = path;
  m_handle = fd;
  return true;
}

}  // namespace movra::publish::journal_file
