// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "cli_options.h"
#include "link_status.h"

namespace movra {
class MonitorEngine;
class RecordFile;
}  // namespace movra

namespace movra::cli {

class RunEvents;
class StandardStream;

// What a command works with, once the link is up.
struct CommandRun {
  const CliOptions& options;
  MonitorEngine& engine;
  RunEvents& events;
  StandardStream& out;
  std::unique_ptr<RecordFile> file;  // record: made before the port was opened
};

// Runs the command the options name on a link that is up: read, record,
// zero, set-address, set-baud, set-parity. Its exit status.
int RunCommand(CommandRun& run);

// Says why the port cannot be used; kExitPort.
int PortFailure(const CliOptions& options, LinkStatus status);

}  // namespace movra::cli
