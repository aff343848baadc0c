// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_presence.h"

#include <libserialport.h>
#include <sys/stat.h>

#include <string_view>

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

bool PortBack(const std::string& name, bool) { return PortPresent(name); }

bool ListSystemPorts(std::vector<std::string>* names, std::string* error) {
  // libserialport looks through /sys/class/tty for devices that have a
  // driver, and leaves out the UARTs that are not there (a serial8250 of
  // type PORT_UNKNOWN); pseudo-terminals have none.
  sp_port** ports = nullptr;
  const sp_return rc = sp_list_ports(&ports);
  if (rc != SP_OK) {
    if (rc == SP_ERR_FAIL) {
      char* why = sp_last_error_message();
      *error = std::string("cannot list the serial ports: ") + (why ? why : "the system's list failed");
      sp_free_error_message(why);
    } else {
      *error = rc == SP_ERR_MEM ? "cannot list the serial ports: out of memory"
                                : "cannot list the serial ports: not supported here";
    }
    return false;
  }
  std::vector<std::string> found;
  constexpr std::string_view kDev = "/dev/";
  for (sp_port** port = ports; *port; ++port) {
    const char* path = sp_get_port_name(*port);
    if (!path) continue;
    // The name the port is typed as: ttyUSB0 for /dev/ttyUSB0 (DevicePath's
    // inverse).
    std::string_view name(path);
    if (name.substr(0, kDev.size()) == kDev && name.find('/', kDev.size()) == std::string_view::npos)
      name.remove_prefix(kDev.size());
    found.emplace_back(name);
  }
  sp_free_port_list(ports);
  *names = SortedPortNames(std::move(found));
  return true;
}

}  // namespace movra
