// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace movra {

// The UUCP lock file of a serial device, /run/lock/LCK..ttyUSB0: the old
// convention by which cu, minicom and other serial programs keep out of each
// other's way. It holds the owner's process ID as ten characters and a line
// feed. A lock that names a process that no longer runs is stale and taken.
class UucpLock {
 public:
  enum class Result {
    Taken,        // the lock is ours until Release
    HeldByOther,  // a live process holds the port
    Unavailable,  // no lock directory we may write: go on without a lock
  };

  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // devicePath may be a symbolic link; the lock names the device itself.
  Result Acquire(const std::string& devicePath);
  // Removes the lock file if it is still ours.
  void Release();

  // LCK..ttyUSB0 for /dev/ttyUSB0; below /dev, '/' becomes '_' (LCK..pts_3).
  static std::string LockName(const std::string& devicePath);
  // Where lock files live: /run/lock, or /var/lock on older systems.
  static std::string LockDirectory();

 private:
  std::string m_path;  // empty unless taken
};

}  // namespace movra
