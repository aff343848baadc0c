// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

namespace movra {

// The UUCP lock file of a serial device, /run/lock/LCK..ttyUSB0: the old
// convention by which cu, minicom and other serial programs keep out of each
// other's way. It holds the owner's process ID as ten characters and a line
// feed (the oldest programs wrote a binary int of 4 bytes). A lock that
// names a process that no longer runs is stale and taken.
//
// A lock is written whole into a file of its own in the lock directory and
// then hard-linked to the lock's name, so nobody ever sees a lock half made.
// Other programs still create the lock first and write it after: a lock
// that names no process yet, or whose process ID may not be all written,
// is left alone while it is young (kMakingTime).
class UucpLock {
 public:
  enum class Result {
    Taken,        // the lock is ours until Release
    HeldByOther,  // a live process holds the port, or its lock is being made
    StaleKept,    // stale, but we may not remove it: staleOwner(), lockPath()
    Unavailable,  // no lock directory we may write: go on without a lock
  };

  // A lock without a process ID that is younger than this may be one that
  // another program has created and not yet written. Seconds of file time.
  static constexpr int kMakingTime = 10;

  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // devicePath may be a symbolic link; the lock names the device itself.
  Result Acquire(const std::string& devicePath);
  // Removes the lock file if it is still ours.
  void Release();

  // The lock file Acquire looked at last, and after StaleKept the ended
  // process it names (0 when it names none).
  const std::string& lockPath() const { return m_lookedAt; }
  pid_t staleOwner() const { return m_staleOwner; }

  // The process that the device's lock file names, when the lock is whole
  // and that process has ended; 0 otherwise (no lock, a live owner, one
  // being made). Takes nothing and removes nothing.
  static pid_t EndedOwner(const std::string& devicePath);

  // LCK..ttyUSB0 for /dev/ttyUSB0; below /dev, '/' becomes '_' (LCK..pts_3).
  static std::string LockName(const std::string& devicePath);
  // Where lock files live: /run/lock, or /var/lock on older systems. The
  // environment variable MOVRA_LOCK_DIR names another (the tests' own).
  static std::string LockDirectory();

 private:
  std::string m_path;  // empty unless taken
  std::string m_lookedAt;
  pid_t m_staleOwner = 0;
};

}  // namespace movra
