// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace movra {

// The port name of the last connect, kept for the engine: it hands the name
// to each link it builds and looks for it while a pulled port is away;
// written and read under the engine's link lock. Any name the platform can open (/dev/serial/by-id/... names
// run to 60 bytes and more).
extern std::string g_portName;

// Stores name in g_portName. A name that holds a NUL is refused and
// g_portName is left as it was: the system would open a shorter name.
bool SetPortName(std::string_view name);

}  // namespace movra
