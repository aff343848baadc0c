// SPDX-License-Identifier: GPL-3.0-or-later
#include "uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace movra {
namespace {

// How often a stale lock is removed and the link tried again before the
// port counts as busy: someone else keeps taking it first.
constexpr int kRounds = 4;

// What a lock's text says. ASCII: leading blanks, the process ID, then a
// blank or line feed ("      1234\n", "123\n", "  1234 minicom root\n").
// Binary: an int of exactly 4 bytes that are not all text; a binary pid
// that reads as text would be far beyond any pid_max, so "123\n" is ASCII.
struct Owner {
  pid_t pid = 0;          // 0: none named
  bool complete = false;  // false: it may still be being written
};

Owner ParseOwner(const char* text, ssize_t n) {
  if (n <= 0) return {};
  bool ascii = true;
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ascii = ascii && ((c >= 0x20 && c < 0x7F) || (c >= '\t' && c <= '\r'));
  }
  if (!ascii) {
    int binary = 0;
    if (n == 4) std::memcpy(&binary, text, 4);
    return {binary > 0 ? binary : 0, true};
  }
  ssize_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  const ssize_t first = i;
  long long pid = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9' && pid <= INT_MAX) pid = pid * 10 + (text[i++] - '0');
  if (i == first || pid <= 0 || pid > INT_MAX) return {};
  // Digits up to the end of what is there: perhaps the first of more.
  if (i == n) return {static_cast<pid_t>(pid), false};
  const char after = text[i];
  if (after == '\n' || after == ' ' || after == '\t' || after == '\r') return {static_cast<pid_t>(pid), true};
  return {};
}

Owner ReadOwner(int fd) {
  char text[64];
  ssize_t n;
  do n = ::pread(fd, text, sizeof text, 0);
  while (n < 0 && errno == EINTR);
  return ParseOwner(text, n);
}

bool Alive(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// A file of our own in the lock directory, opened; "" when none could be made.
std::string MakeTemporary(const std::string& directory, int* fd) {
  std::string name = directory + "/LTMP.XXXXXX";
  *fd = ::mkostemp(name.data(), O_CLOEXEC);
  return *fd < 0 ? std::string() : name;
}

enum class Verdict {
  Held,     // a live process, or a lock being made
  Stale,    // its process has ended, or it was left half made long ago
  Vanished  // gone by the time we looked
};

struct Look {
  Verdict verdict = Verdict::Held;
  pid_t owner = 0;
  int fd = -1;  // kept open while a stale lock is removed: its flock, and its inode stays its own
  struct stat st {};
};

Look LookAt(const std::string& path) {
  Look look;
  look.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (look.fd < 0) {
    // A lock we may not read is someone's; one that is gone is free.
    look.verdict = errno == ENOENT ? Verdict::Vanished : Verdict::Held;
    return look;
  }
  if (::fstat(look.fd, &look.st) != 0 || !S_ISREG(look.st.st_mode)) return look;
  const Owner owner = ReadOwner(look.fd);
  look.owner = owner.pid;
  if (owner.pid > 0 && Alive(owner.pid)) return look;
  if (owner.pid > 0 && owner.complete) {
    look.verdict = Verdict::Stale;
    return look;
  }
  // Empty, cut short or unreadable: made a moment ago and not yet written,
  // or left so by a program that died in between. File times are the file
  // system's wall clock; a time ahead of ours counts as young.
  const std::time_t age = std::time(nullptr) - look.st.st_mtime;
  look.verdict = age >= UucpLock::kMakingTime ? Verdict::Stale : Verdict::Held;
  return look;
}

}  // namespace

std::string UucpLock::LockDirectory() {
  if (const char* own = std::getenv("MOVRA_LOCK_DIR"); own && *own) return own;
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

pid_t UucpLock::EndedOwner(const std::string& devicePath) {
  const Look look = LookAt(LockDirectory() + "/" + LockName(devicePath));
  if (look.fd >= 0) ::close(look.fd);
  return look.verdict == Verdict::Stale ? look.owner : 0;
}

UucpLock::Result UucpLock::Acquire(const std::string& devicePath) {
  Release();
  m_staleOwner = 0;
  const std::string directory = LockDirectory();
  const std::string path = directory + "/" + LockName(devicePath);
  m_lookedAt = path;

  int fd = -1;
  const std::string mine = MakeTemporary(directory, &fd);
  if (mine.empty()) return Result::Unavailable;
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));
  // Readable by all: any user's program may ask who holds the port.
  const bool written = ::fchmod(fd, 0644) == 0 && ::write(fd, content, 11) == 11;
  ::close(fd);
  if (!written) {
    ::unlink(mine.c_str());
    return Result::Unavailable;
  }

  Result result = Result::HeldByOther;
  for (int round = 0; round < kRounds; ++round) {
    // link() is atomic and never replaces: the lock appears whole or not.
    if (::link(mine.c_str(), path.c_str()) == 0) {
      m_path = path;
      result = Result::Taken;
      break;
    }
    if (errno != EEXIST) {
      result = Result::Unavailable;
      break;
    }
    Look look = LookAt(path);
    if (look.verdict == Verdict::Vanished) continue;
    if (look.verdict == Verdict::Held) {
      if (look.fd >= 0) ::close(look.fd);
      break;
    }
    // Stale. Removers take turns through a flock on the stale lock itself
    // (gone with its last descriptor, so a remover that dies leaves none),
    // and remove it only while it is still the file at the lock's name:
    // another taker may have removed it and made a fresh lock since.
    if (::flock(look.fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(look.fd);
      break;  // someone is removing it now, and will take the port
    }
    struct stat now {};
    const bool same = ::stat(path.c_str(), &now) == 0 && now.st_dev == look.st.st_dev &&
                      now.st_ino == look.st.st_ino;
    const int removed = same ? ::unlink(path.c_str()) : 0;
    const int why = errno;
    ::close(look.fd);
    if (removed != 0 && why != ENOENT) {
      // A sticky lock directory lets only the lock's owner remove it.
      m_staleOwner = look.owner;
      result = why == EPERM || why == EACCES ? Result::StaleKept : Result::Unavailable;
      break;
    }
  }
  ::unlink(mine.c_str());
  return result;
}

void UucpLock::Release() {
  if (m_path.empty()) return;
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    if (ReadOwner(fd).pid == ::getpid()) ::unlink(m_path.c_str());
    ::close(fd);
  }
  m_path.clear();
}

}  // namespace movra
