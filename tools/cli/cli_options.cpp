// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_options.h"

#include <charconv>
#include <cmath>

#include "port_name.h"

namespace movra::cli {

const char* const kUsage =
    "usage: movra-cli ports\n"
    "       movra-cli read       --port NAME [common] [--count N]\n"
    "       movra-cli record     --port NAME [common] [--interval MS] [--duration S] [--out FILE]\n"
    "       movra-cli zero       --port NAME [common]\n"
    "       movra-cli set-address N                 --port NAME [common]\n"
    "       movra-cli set-baud 9600|19200|38400     --port NAME [common]\n"
    "       movra-cli set-parity none2|odd1|even1   --port NAME [common]\n"
    "common: --baud 9600|19200|38400 (38400)  --parity none2|odd1|even1 (none2)\n"
    "        --address 1..255 (1)  --resolution 0.001|0.0001 (0.001)\n"
    "        --calibration FILE (kbVal.txt)  --wait MS (2000)\n"
    "\n"
    "read prints every reading as the window shows it, one per line; record writes\n"
    "the window's CSV lines (interval as the window takes it: 51..35999999 ms, else\n"
    "50 ms) and prints the file name. Both end after --count / --duration or on\n"
    "Ctrl+C, with one summary line on standard error.\n"
    "Exit status: 0 done, 1 port not opened or configured, 2 usage, 3 no reading\n"
    "within --wait.\n";

namespace {

bool ParseLong(const std::string& text, long* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseDouble(const std::string& text, double* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(*value);
}

int BaudPosition(const std::string& text) {
  if (text == "9600") return 0;
  if (text == "19200") return 1;
  if (text == "38400") return 2;
  return -1;
}

int ParityPosition(const std::string& text) {
  if (text == "none2") return 0;
  if (text == "odd1") return 1;
  if (text == "even1") return 2;
  return -1;
}

}  // namespace

std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  CliOptions o;
  auto fail = [&](std::string message) -> std::optional<CliOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  if (args.empty()) return fail("no command given");

  std::size_t i = 0;
  const std::string& command = args[i++];
  bool needsPort = true;
  if (command == "--help" || command == "-h" || command == "help") {
    o.command = Command::Help;
    return o;
  } else if (command == "--version") {
    o.command = Command::Version;
    return o;
  } else if (command == "ports") {
    o.command = Command::Ports;
    needsPort = false;
  } else if (command == "read") {
    o.command = Command::Read;
  } else if (command == "record") {
    o.command = Command::Record;
  } else if (command == "zero") {
    o.command = Command::Zero;
  } else if (command == "set-address" || command == "set-baud" || command == "set-parity") {
    if (i >= args.size() || args[i].starts_with("--")) return fail(command + " needs a value");
    const std::string& value = args[i++];
    if (command == "set-address") {
      long n = 0;
      // The sensor takes 1..254 as its own address.
      if (!ParseLong(value, &n) || n < 1 || n > 254) return fail("set-address: the address must be 1..254, not '" + value + "'");
      o.command = Command::SetAddress;
      o.newAddress = static_cast<int>(n);
    } else if (command == "set-baud") {
      o.newBaudPosition = BaudPosition(value);
      if (o.newBaudPosition < 0) return fail("set-baud: the rate must be 9600, 19200 or 38400, not '" + value + "'");
      o.command = Command::SetBaud;
    } else {
      o.newParityPosition = ParityPosition(value);
      if (o.newParityPosition < 0) return fail("set-parity: the preset must be none2, odd1 or even1, not '" + value + "'");
      o.command = Command::SetParity;
    }
  } else {
    return fail("unknown command '" + command + "'");
  }

  while (i < args.size()) {
    const std::string& option = args[i++];
    if (option == "--help" || option == "-h") {
      o.command = Command::Help;
      return o;
    }
    if (!option.starts_with("--")) return fail("unexpected argument '" + option + "'");
    if (i >= args.size()) return fail(option + " needs a value");
    const std::string& value = args[i++];
    long n = 0;
    double d = 0;
    const bool isRead = o.command == Command::Read;
    const bool isRecord = o.command == Command::Record;
    if (option == "--port") {
      if (value.empty() || value.size() >= kPortNameSize)
        return fail("--port: the name must be 1.." + std::to_string(kPortNameSize - 1) + " bytes long");
      o.port = value;
    } else if (option == "--baud") {
      o.baudPosition = BaudPosition(value);
      if (o.baudPosition < 0) return fail("--baud must be 9600, 19200 or 38400, not '" + value + "'");
    } else if (option == "--parity") {
      o.parityPosition = ParityPosition(value);
      if (o.parityPosition < 0) return fail("--parity must be none2, odd1 or even1, not '" + value + "'");
    } else if (option == "--address") {
      if (!ParseLong(value, &n) || n < 1 || n > 255) return fail("--address must be 1..255, not '" + value + "'");
      o.address = value;
    } else if (option == "--resolution") {
      if (value == "0.001") o.resolutionPosition = 0;
      else if (value == "0.0001") o.resolutionPosition = 1;
      else return fail("--resolution must be 0.001 or 0.0001, not '" + value + "'");
    } else if (option == "--calibration") {
      o.calibration = value;
    } else if (option == "--wait") {
      if (!ParseLong(value, &n) || n < 0 || n > 3600000) return fail("--wait must be 0..3600000 ms, not '" + value + "'");
      o.waitMs = static_cast<int>(n);
    } else if (option == "--count" && isRead) {
      if (!ParseLong(value, &n) || n < 1) return fail("--count must be a whole number of at least 1, not '" + value + "'");
      o.count = n;
    } else if (option == "--interval" && isRecord) {
      if (!ParseLong(value, &n))
        return fail("--interval must be a whole number of ms (51..35999999; anything else gives 50 as in the window), not '" + value + "'");
      o.interval = value;
    } else if (option == "--duration" && isRecord) {
      if (!ParseDouble(value, &d) || d <= 0 || d > 1e9) return fail("--duration must be a number of seconds above 0, not '" + value + "'");
      o.durationS = d;
    } else if (option == "--out" && isRecord) {
      if (value.empty()) return fail("--out needs a file name");
      o.out = value;
    } else {
      return fail("unknown option '" + option + "' for " + command);
    }
  }
  if (needsPort && o.port.empty()) return fail(command + " needs --port NAME");
  return o;
}

}  // namespace movra::cli
