// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_presence.h"

#include <sys/stat.h>

namespace movra {

std::string DevicePath(const std::string& name) {
  return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

bool PortPresent(const std::string& name) {
  // stat follows a symbolic link (/dev/serial/by-id/...), so a link left
  // dangling by a pulled adapter counts as absent.
  struct stat s {};
  return !name.empty() && ::stat(DevicePath(name).c_str(), &s) == 0 && S_ISCHR(s.st_mode);
}

}  // namespace movra
