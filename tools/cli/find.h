// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "cli_options.h"
#include "sensor_scan.h"

namespace movra::cli {

// A found sensor as options movra-cli takes, and the reading it answered
// after a shell comment: "--port ttyUSB0 --baud 9600 --parity odd1
// --address 7  # reading 12.345000".
std::string FoundLine(const FoundSensor& found);

// movra-cli find: scans the ports (every port the system lists when none is
// named), prints each sensor found on standard output the moment it
// answers, its progress on standard error, and a line for each port at the
// end. cancel ends it with what it found so far. The exit status: done when
// a sensor was found, kExitNothingFound when none was, kExitPort when no
// port could be opened at all.
int RunFind(const CliOptions& options, ScanCancel& cancel);

}  // namespace movra::cli
