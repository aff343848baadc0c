// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace movra::cli {

// The serial ports as the window lists them: on Linux through Qt (a module
// loaded only for this), on Windows the registry's SERIALCOMM names. False,
// with the reason, when the list cannot be had.
bool PortNames(std::vector<std::string>* names, std::string* error);

}  // namespace movra::cli
