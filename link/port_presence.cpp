// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_presence.h"

#include <algorithm>

namespace movra {

// Puts port name lists into one clean order for display.
std::vector<std::string> SortedPortNames(std::vector<std::string> names) {
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring repeats, so the sort must come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> SystemPortNames() {
  std::vector<std::string> names;
  std::string error;
  // The reason for a failure is dropped here.
  return ListSystemPorts(&names, &error) ? names : std::vector<std::string>{};
}

}  // namespace movra
