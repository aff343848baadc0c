// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#ifdef _WIN32
#include <vector>
#endif

namespace movra {

// The path a port name opens: on Linux a bare name (ttyUSB0) lives in /dev
// and a name with a '/' is a path as it stands; on Windows \\.\ + the name,
// the only form that opens COM10 and above, without the trailing colon of
// COM9: (the DOS device form Windows tools print).
std::string DevicePath(const std::string& name);

// Whether the system has a serial device of that name now. Decides when a
// pulled adapter is back: on Linux its device path exists again; on
// Windows the name is listed under HARDWARE\DEVICEMAP\SERIALCOMM.
bool PortPresent(const std::string& name);

#ifdef _WIN32
// The COM port names listed under HARDWARE\DEVICEMAP\SERIALCOMM, in plain
// byte order as the window's list shows them (COM1, COM10, COM2); empty
// names are left out.
std::vector<std::string> SystemPortNames();
#endif

}  // namespace movra
