// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_name.h"

namespace movra {

// Holds the one shared port name, which SetPortName replaces whole or leaves alone.
std::string g_portName;

bool SetPortName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  g_portName.assign(name);
  return true;
}

}  // namespace movra
