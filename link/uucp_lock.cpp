// SPDX-License-Identifier: GPL-3.0-or-later
#include "uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace movra {
namespace {

// The process ID a lock file names: ten ASCII digits and a line feed, or, in
// the oldest form, a binary int of 4 bytes. 0 when it names none.
pid_t ReadOwner(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n == 4) {
    int binary = 0;
    std::memcpy(&binary, text, 4);
    return binary > 0 ? binary : 0;
  }
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && pid < INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string UucpLock::LockDirectory() {
  struct stat s {};
  if (::stat("/run/lock", &s) == 0 && S_ISDIR(s.st_mode)) return "/run/lock";
  return "/var/lock";
}

std::string UucpLock::LockName(const std::string& devicePath) {
  char resolved[PATH_MAX];
  std::string path = ::realpath(devicePath.c_str(), resolved) ? std::string(resolved) : devicePath;
  if (path.starts_with("/dev/")) {
    path.erase(0, 5);
  } else if (const auto slash = path.rfind('/'); slash != std::string::npos) {
    path.erase(0, slash + 1);
  }
  for (char& c : path)
    if (c == '/') c = '_';
  return "LCK.." + path;
}

UucpLock::Result UucpLock::Acquire(const std::string& devicePath) {
  Release();
  const std::string path = LockDirectory() + "/" + LockName(devicePath);
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));
  // Two rounds: a stale lock found in the first is removed and the create
  // tried once more.
  for (int round = 0; round < 2; ++round) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      const bool written = ::write(fd, content, 11) == 11;
      ::close(fd);
      if (!written) {
        ::unlink(path.c_str());
        return Result::Unavailable;
      }
      m_path = path;
      return Result::Taken;
    }
    if (errno != EEXIST) return Result::Unavailable;
    const pid_t owner = ReadOwner(path);
    if (owner > 0 && Alive(owner)) return Result::HeldByOther;
    ::unlink(path.c_str());  // stale: its owner is gone
  }
  return Result::HeldByOther;  // someone else keeps taking it
}

void UucpLock::Release() {
  if (m_path.empty()) return;
  if (ReadOwner(m_path) == ::getpid()) ::unlink(m_path.c_str());
  m_path.clear();
}

}  // namespace movra
