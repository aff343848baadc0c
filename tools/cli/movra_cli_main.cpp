// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli: the window's engine for scripts and unattended runs.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "console.h"
#include "diagnostics.h"
#include "exit_status.h"
#include "find.h"
#include "interrupts.h"
#include "movra_version.h"
#include "port_presence.h"
#include "run_events.h"
#include "session.h"
#include "standard_stream.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "utf8_win32.h"
#endif

namespace {

using movra::cli::CliOptions;
using movra::cli::Command;
using movra::cli::ConsoleError;

// The arguments in UTF-8, as the record file and the port name expect them.
// Windows hands main the ANSI code page's text, which cannot hold every
// name; the wide command line can.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(movra::Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

int Run(const std::vector<std::string>& args) {
  using namespace movra::cli;
  std::string error;
  const auto parsed = ParseOptions(args, &error);
  if (!parsed) {
    std::fprintf(stderr, "movra-cli: %s\n\n%s", error.c_str(), kUsage.c_str());
    return kExitUsage;
  }
  const CliOptions& o = *parsed;
  if (o.command == Command::Help) {
    std::fputs(kUsage.c_str(), stdout);
    return kExitDone;
  }
  if (o.command == Command::Version) {
    std::printf("movra-cli %s\n", movra::kVersion);
    return kExitDone;
  }
  if (o.command == Command::Ports) {
    std::vector<std::string> names;
    if (!movra::ListSystemPorts(&names, &error)) {
      ConsoleError("%s", error.c_str());
      return kExitPort;
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return kExitDone;
  }

#ifdef SIGXFSZ
  // A file-size limit then fails the write (EFBIG), which ends the record
  // cleanly, instead of killing the process mid-line.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Standard output carries the readings alone.
  movra::SetDiagnosticHandler(ConsoleDiagnostic);
  if (o.command == Command::Find) {
    // The watch's thread is never joined: it holds the cancel as long as it lives.
    const auto cancel = std::make_shared<movra::ScanCancel>();
    WatchInterrupts([cancel] { cancel->Cancel(); });
    const int status = RunFind(o, *cancel);
    ShutdownComplete();
    return status;
  }
  // Before any other thread starts (a record file's sync thread is the
  // first): they all leave the stop signals to the watch. The watch's
  // thread is never joined, so it holds the events as long as it lives.
  const auto events = std::make_shared<RunEvents>();
  WatchInterrupts([events] { events->Interrupt(); });
  const int status = RunSession(o, *events);
  ShutdownComplete();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  movra::cli::HoldStandardDescriptors();
  // The last line of defence: nothing in the program throws by design, but
  // an exception must stop it cleanly (the engine's and the publisher's
  // destructors stop them on the way out), never end it with the port held.
  try {
    return Run(Arguments(argc, argv));
  } catch (const std::exception& e) {
    ConsoleError("internal error: %s; stopped", e.what());
  } catch (...) {
    ConsoleError("internal error: an exception of unknown type; stopped");
  }
  movra::cli::ShutdownComplete();
  return movra::cli::kExitInternal;
}
