// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace movra {

// The port name of the last connect, read by every CSerialLink constructor
// and by the look for a pulled port; written and read under the engine's
// link lock. Any name the platform can open (/dev/serial/by-id/... names
// run to 60 bytes and more).
extern std::string g_portName;

// Stores name in g_portName. A name that holds a NUL is refused and
// g_portName is left as it was: the system would open a shorter name.
bool SetPortName(std::string_view name);

}  // namespace movra
