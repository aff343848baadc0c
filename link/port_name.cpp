// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_name.h"

#include <cstring>

namespace movra {

char g_portName[kPortNameSize] = {};

bool SetPortName(std::string_view name) {
  if (name.size() >= kPortNameSize || name.find('\0') != std::string_view::npos)
    return false;
  std::memcpy(g_portName, name.data(), name.size());
  g_portName[name.size()] = '\0';
  return true;
}

}  // namespace movra
