// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_names.h"
#include "port_presence.h"

namespace movra::cli {

// Overwrites whatever *names held, where the POSIX version appends, and leaves the error text
// untouched.
bool PortNames(std::vector<std::string>* names, std::string*) {
  *names = SystemPortNames();
  return true;
}

}  // namespace movra::cli
