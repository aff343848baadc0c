// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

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

// Whether a pulled port is back, for the engine to reopen it: present as
// above, or, for a port that opened before under this name (openedBefore),
// its device opens again, listed or not. On Linux every port that opens
// has its device path, so the two are one; Windows lists only the ports
// whose drivers fill SERIALCOMM (not every virtual port, nor wine's COM
// links), and such a port would never count as back.
bool PortBack(const std::string& name, bool openedBefore);

// The serial ports the system has now, as every front end lists them (the
// windows' port lists, movra-cli ports), read again at each call: on Linux
// those libserialport finds, by the name they have in /dev (ttyUSB0,
// ttyACM0, ttyS0 where a UART is there); on Windows the COM names listed
// under HARDWARE\DEVICEMAP\SERIALCOMM. In SortedPortNames' order. False,
// with the reason, when the system's list cannot be read.
bool ListSystemPorts(std::vector<std::string>* names, std::string* error);
// The same, empty when the list cannot be read (a window shows no ports).
std::vector<std::string> SystemPortNames();

// The lists' order: plain byte order (COM1, COM10, COM2; ttyS1, ttyUSB0),
// without empty names and repeats.
std::vector<std::string> SortedPortNames(std::vector<std::string> names);

}  // namespace movra
