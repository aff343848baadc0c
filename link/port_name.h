// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace movra {

// The port name of the last connect, read by every CSerialLink constructor.
// 24 bytes: at most 23 bytes of name and the terminating NUL.
inline constexpr std::size_t kPortNameSize = 24;
extern char g_portName[kPortNameSize];

// Stores name in g_portName. A name that does not fit (or holds a NUL) is
// refused and g_portName is left as it was: a cut name could open another
// device.
bool SetPortName(std::string_view name);

}  // namespace movra
