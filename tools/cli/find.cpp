// SPDX-License-Identifier: GPL-3.0-or-later
#include "find.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "exit_status.h"
#include "line_settings.h"
#include "port_presence.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace movra::cli {
namespace {

// Scans serial ports for sensors and prints each one found to standard output as command line
// options, while progress and a summary of each port go to standard error. RunFind settles the
// port list and hands ScanPorts two callbacks: one redraws the progress, the other clears it and
// prints the sensor. A failed write to standard output cancels the scan from inside that second
// callback. Summaries and the exit status are worked out once ScanPorts has returned.
bool ErrorIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

// A name as one shell word: quoted when it holds anything but the
// characters of device names.
std::string Word(const std::string& name) {
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == ':' || c == '+' || c == '\\';
    // One such character is enough to quote the whole name: /dev/ttyUSB0 stays bare, a name with a
    // space in it gets quotes.
    if (!plain) return '"' + name + '"';
  }
  return name;
}

std::string Seconds(Clock::duration d) {
  // Rounded up, so that "at most" stays true: 1.2 seconds left shows as 2 s.
  const long long s = std::chrono::ceil<std::chrono::seconds>(d).count();
  return std::to_string(s) + " s";
}

std::string LineText(const ScanTry& t) {
  return std::string(kBaudRates[t.baudRow].cliName) + " " + kParityPresets[t.presetRow].cliName;
}

// The progress: on a terminal one line that is written over; elsewhere a
// line as each port starts.
class Progress {
 public:
  Progress() : m_terminal(ErrorIsTerminal()) {}

  void Show(const ScanProgress& p) {
    if (!m_terminal) {
      // m_port starts empty, so the first port is announced too; further tries on the same port
      // print nothing.
      if (p.port != m_port) {
        m_port = p.port;
        ConsoleLine("scanning " + p.port + " (port " + std::to_string(p.portIndex + 1) + " of " +
                    std::to_string(p.portCount) + "), at most " + Seconds(p.left) + " left");
      }
      return;
    }
    std::string text = p.port + " " + LineText(p.trying) + " address " + std::to_string(p.trying.address) +
                       ": try " + std::to_string(p.done + 1) + " of " + std::to_string(p.total) + ", at most " +
                       Seconds(p.left) + " left";
    Overwrite(text);
  }

  // Before any other line: the progress line goes.
  void Clear() {
    // After a clear m_width is 0, so clearing again writes nothing.
    if (m_terminal && m_width > 0) Overwrite({});
  }

 private:
  void Overwrite(std::string text) {
    const std::size_t width = text.size();
    // Spaces cover the tail of a longer previous text: 34 characters after 40 get 6 spaces.
    if (text.size() < m_width) text.append(m_width - text.size(), ' ');
    // Empty text means clearing: the spaces wipe the line and the second carriage return puts the
    // cursor back at its start, ready for the next message.
    ConsoleWrite(stderr, "\r" + text + (width == 0 ? "\r" : ""));
    std::fflush(stderr);
    // The width without the padding, or the line would never count as shorter again.
    m_width = width;
  }

  bool m_terminal;
  std::string m_port;
  std::size_t m_width = 0;
};

std::string Summary(const PortScanResult& r) {
  const std::string tries = std::to_string(r.tried) + (r.tried == 1 ? " try" : " tries");
  std::string line = r.port + ": ";
  switch (r.end) {
    // Returns at once: for a skipped port the link status takes the place of tries and sensors.
    case PortScanEnd::Skipped: return line + "skipped: " + LinkStatusName(r.status);
    case PortScanEnd::PortLost: line += "the port failed after " + tries; break;
    case PortScanEnd::Cancelled: line += "cancelled after " + tries; break;
    case PortScanEnd::Scanned: line += "scanned in " + tries; break;
  }
  const std::size_t n = r.found.size();
  line += n == 0 ? ", no sensor found" : ", " + std::to_string(n) + (n == 1 ? " sensor found" : " sensors found");
  if (r.bytesHeard > 0 && n == 0)
    line += "; " + std::to_string(r.bytesHeard) +
            " bytes came that were no sensor's answer (a device that echoes, answers garbage or is "
            "no such sensor)";
  for (const ScanTry& t : r.refusedLines) line += "; the port refused " + LineText(t);
  return line;
}

}  // namespace

std::string FoundLine(const FoundSensor& found) {
  char reading[48];
  // to_chars writes no terminating null, so the returned end bounds the string. It also ignores
  // the locale: 1.5 is always 1.500000, with a point.
  const auto end = std::to_chars(reading, reading + sizeof reading, found.reading, std::chars_format::fixed, 6).ptr;
  // The reading stands after a #, which a shell takes as a comment, so the whole line can be
  // pasted behind a command.
  return "--port " + Word(found.port) + " --baud " + kBaudRates[found.baudRow].cliName + " --parity " +
         kParityPresets[found.presetRow].cliName + " --address " + std::to_string(found.address) + "  # reading " +
         std::string(reading, end);
}

int RunFind(const CliOptions& o, ScanCancel& cancel) {
  // A copy, because an empty list is filled from the system below while the options stay const.
  std::vector<std::string> ports = o.ports;
  if (ports.empty()) {
    std::string error;
    if (!ListSystemPorts(&ports, &error)) {
      ConsoleError("%s", error.c_str());
      return kExitPort;
    }
    if (ports.empty()) {
      ConsoleError("the system lists no serial port; name one with --port");
      return kExitPort;
    }
  }

  Progress progress;
  bool outputFailed = false;
  ScanOptions options;
  options.start.baudRow = o.baudRow;
  options.start.presetRow = o.presetRow;
  options.start.address = o.address;
  options.start.highestAddress = o.maxAddress;
  options.stopAtFirst = o.first;
  options.resolution = o.resolution;
  // Both callbacks hold references to locals of this function, so they must not be called after it
  // returns.
  options.progress = [&](const ScanProgress& p) { progress.Show(p); };
  options.found = [&](const FoundSensor& found) {
    progress.Clear();
    const std::string line = FoundLine(found) + "\n";
    ConsoleWrite(stdout, line);
    // Whoever reads standard output has gone: nothing is left to tell.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      // Only noted here; the message waits until the summaries are out.
      outputFailed = true;
      cancel.Cancel();
    }
  };
  const std::vector<PortScanResult> results = ScanPorts(ports, options, cancel);
  progress.Clear();

  std::size_t found = 0, opened = 0;
  for (const PortScanResult& r : results) {
    found += r.found.size();
    // A port lost or cancelled midway still counts as opened.
    if (r.end != PortScanEnd::Skipped) ++opened;
    ConsoleLine(Summary(r));
  }
  if (outputFailed) ConsoleError("standard output was closed; stopped");
  // One sensor found is success, even if other ports failed or the scan was cancelled.
  if (found > 0) return kExitDone;
  // A port failure only if every port has a result and all were skipped. With 3 ports, 3 skipped
  // results give kExitPort, but 2 skipped results from a scan that ended early give
  // kExitNothingFound.
  if (opened == 0 && !results.empty() && results.size() == ports.size()) return kExitPort;
  return kExitNothingFound;
}

}  // namespace movra::cli
