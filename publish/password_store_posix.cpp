// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "password_store.h"

namespace movra::publish {

// Keeps one user name and password in a text file and reads them back through the shared
// credentials parser. A save refuses line ends, since the text holds one field per line, then
// fills a neighbour named path + ".new" and renames it over path. Until that rename succeeds, path
// is untouched.
bool SavePassword(const std::string& path, const Credentials& credentials, std::string* error) {
  if (credentials.user.find_first_of("\r\n") != std::string::npos ||
      credentials.password.find_first_of("\r\n") != std::string::npos) {
    *error = "a user name or password with a line end cannot be kept";
    return false;
  }
  const std::string text = CredentialsText(credentials);
  const std::string fresh = path + ".new";
  // Mode 600 from its creation on: never a moment open to the group.
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // The mode given to open counts only for a file it creates; a ".new" left by a killed run keeps
  // its old mode until this.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (n == 0) errno = ENOSPC;
    if (ok) at += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // Kept because close may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (ok && ::rename(fresh.c_str(), path.c_str()) == 0) return true;
  *error = std::strerror(ok ? errno : why);
  ::unlink(fresh.c_str());
  return false;
}

bool LoadPassword(const std::string& path, Credentials* credentials, std::string* error) {
  return LoadCredentialsFile(path, credentials, error);
}

}  // namespace movra::publish
