// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "console.h"
#include "exit_status.h"
#include "monitor_engine.h"
#include "port_presence.h"
#include "run_events.h"
#include "standard_stream.h"

namespace movra::cli {
namespace {

using Clock = std::chrono::steady_clock;
using State = RunEvents::State;

// CliSink prints the readings from the polling thread; this function only waits, first for any
// reading within --wait, then for the print limit.
int Read(CommandRun& run) {
  const CliOptions& o = run.options;
  const auto waitDeadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
  if (!run.events.WaitFor(waitDeadline, [](const State& s) { return s.readings > 0; })) {
    return run.events.With([&](const State& s) {
      // The wait can also end early through an interruption or a failure; neither is a timeout, so
      // the message is left out.
      if (s.interrupted || s.failed) return kExitDone;
      ConsoleError("no reading from the sensor within %d ms", o.waitMs);
      return kExitNoReading;
    });
  }
  const std::uint64_t limit = run.events.With([](State& s) {
    // Set to the count the next wait looks for, under the same lock that reads the limit.
    s.wakeAt = s.printLimit;
    return s.printLimit;
  });
  // A closed standard output ends read as its count does.
  if (!run.events.WaitFor(Clock::time_point::max(), [&](const State& s) { return s.readings >= limit; }) &&
      o.count) {
    // That wait has no deadline, so it fails only when the run is cut short, and only an
    // interruption is reported here.
    run.events.With([&](const State& s) {
      if (s.interrupted)
        ConsoleError("interrupted after %llu of %ld readings", static_cast<unsigned long long>(s.readings),
                     *o.count);
    });
  }
  return kExitDone;
}

int Record(CommandRun& run) {
  const CliOptions& o = run.options;
  // Standard output takes the file's name alone, at the end: a closed
  // one changes nothing, the record goes on to its end.
  const std::string path = run.file->path();
  run.engine.StartRecording(std::move(run.file));
  // --duration 1.5 gives a deadline 1500 ms from here, after recording has started. Without it the
  // wait lasts until an interruption or a failure.
  const auto deadline = o.durationS ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(*o.durationS))
                                    : Clock::time_point::max();
  run.events.WaitFor(deadline, [](const State& s) { return s.recordFailed; });
  run.engine.Stop();  // the last line is complete before the file closes
  run.out.Put(path);
  // Read after Stop, so a write failure reported while the engine was stopping still changes the
  // exit status.
  return run.events.With([&](const State& s) {
    if (!s.recordFailed) return kExitDone;
    ConsoleError("writing the record file %s failed: %s; it ends with its last complete line", path.c_str(),
                 s.recordReason.c_str());
    return kExitRecord;
  });
}

// A missing answer changes only the printed text, not the exit status.
int Zero(CommandRun& run) {
  const CommandResult r = run.engine.Zero();
  run.out.Put(r.answered ? "zeroed" : "zero sent; the sensor did not answer within 300 ms");
  return kExitDone;
}

// ParseOptions has limited the address to 1..254, so it fits the byte. The result rests on sending
// alone; no reading is awaited.
int SetAddress(CommandRun& run) {
  const int address = run.options.newAddress;
  const CommandResult r = run.engine.ChangeAddress(static_cast<std::uint8_t>(address));
  run.out.Put("address " + std::to_string(address) + (r.sent ? " sent" : " not sent"));
  return r.sent ? kExitDone : kExitPort;
}

// set-baud and set-parity: the new setting, then one reading at it to confirm.
int SetLine(CommandRun& run) {
  const CliOptions& o = run.options;
  const CommandResult r =
      o.command == Command::SetBaud ? run.engine.ChangeBaud(o.newBaud) : run.engine.ChangeParity(o.newParity);
  if (!r.sent) {
    ConsoleError("the new setting could not be sent");
    return kExitPort;
  }
  // The change may have been sent and the link still not be usable at the new setting.
  if (!run.engine.linkReady()) return PortFailure(o, run.engine.linkStatus());
  // The count and the wake-up mark are taken under one lock, so no reading slips in between. With
  // 3 readings so far, wakeAt becomes 4 and only a fourth one confirms the setting.
  const std::uint64_t before = run.events.With([](State& s) {
    s.wakeAt = s.readings + 1;
    return s.readings;
  });
  const auto deadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
  if (run.events.WaitFor(deadline, [&](const State& s) { return s.readings > before; })) {
    // Printed inside With, so lastText cannot change while it is being written.
    run.events.With([&](const State& s) { run.out.Put(s.lastText); });
    return kExitDone;
  }
  ConsoleError("no reading at the new setting within %d ms", o.waitMs);
  return kExitNoReading;
}

}  // namespace

int RunCommand(CommandRun& run) {
  switch (run.options.command) {
    case Command::Read:
      return Read(run);
    case Command::Record:
      return Record(run);
    case Command::Zero:
      return Zero(run);
    case Command::SetAddress:
      return SetAddress(run);
    case Command::SetBaud:
    case Command::SetParity:
      return SetLine(run);
    default:
      return kExitDone;
  }
}

// Returns kExitPort so that callers can report and leave in one statement. The message gives both
// the name as typed and the device path made from it.
int PortFailure(const CliOptions& o, LinkStatus status) {
  std::string reason = LinkStatusName(status);
  if (status == LinkStatus::PermissionDenied) reason += " (your user may need to be in the dialout group)";
  ConsoleError("cannot use port %s (%s): %s", o.port.c_str(), DevicePath(o.port).c_str(), reason.c_str());
  return kExitPort;
}

}  // namespace movra::cli
