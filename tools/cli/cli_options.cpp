// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "publishing.h"
#include "tolerance_fields.h"

namespace movra::cli {

namespace {

std::string Padded(std::string text, std::size_t width) {
  text.append(text.size() < width ? width - text.size() : 1, ' ');
  return text;
}

std::string MakeUsage() {
  const std::string bauds = CliNames(kBaudRates, "|");
  const std::string presets = CliNames(kParityPresets, "|");
  const std::string resolutions = CliNames(kResolutions, "|");
  return "usage: movra-cli ports\n"
         "       movra-cli read       --port NAME [common] [gauge] [--count N]\n"
         "       movra-cli record     --port NAME [common] [gauge] [--interval MS] [--duration S] [--out FILE]\n"
         "       movra-cli zero       --port NAME [common]\n"
         "       movra-cli " + Padded("set-address N", 30) + "--port NAME [common]\n"
         "       movra-cli " + Padded("set-baud " + bauds, 30) + "--port NAME [common]\n"
         "       movra-cli " + Padded("set-parity " + presets, 30) + "--port NAME [common]\n"
         "       movra-cli find       [--port NAME]... [--baud B] [--parity P] [--address A]\n"
         "                            [--first] [--max-address 1..255 (255)] [--resolution R]\n"
         "common: --baud " + bauds + " (" + kBaudRates[kDefaultBaudRow].cliName + ")  --parity " + presets + " (" +
         kParityPresets[kDefaultPresetRow].cliName + ")\n"
         "        --address 1..255 (1)  --resolution " + resolutions + " (" +
         kResolutions[kDefaultResolutionRow].cliName + ")\n"
         "        --calibration FILE (kbVal.txt)  --wait MS (1..3600000, 2000)\n"
         "        --settle MS (0..60000, " + std::to_string(CSerialLink::kSettlePause.count()) +
         "): the pause after the port opens\n"
         "read and record: --mqtt mqtt://HOST[:PORT]/PREFIX (or mqtts://... with --mqtt-ca FILE)\n"
         "        publishes each reading or record line to PREFIX/reading and the link's\n"
         "        state to PREFIX/status; user name and password from MOVRA_MQTT_USER and\n"
         "        MOVRA_MQTT_PASSWORD, or from --mqtt-credentials FILE (mode 600); with\n"
         "        the gauge, each reading's judgement and the statistics to PREFIX/stats\n"
         "        after every --mqtt-stats-every N readings (20)\n"
         "gauge: --nominal N --lower-tol T --upper-tol T (signed: 10 -0.03 +0.05), or\n"
         "        --lower L --upper U; either side may be left out. read prints each\n"
         "        reading's judgement (below, within, above). --stats (always with a\n"
         "        tolerance): a line of statistics on standard error at the end;\n"
         "        --report FILE: at the end an HTML file of the tolerance, the\n"
         "        statistics, a histogram, a run chart and the readings counted\n"
         "        (status 4 when it cannot be written)\n"
         "\n"
         "read prints every reading as the window shows it, one per line; record writes\n"
         "the window's CSV lines (interval as the window takes it: 51..35999999 ms, else\n"
         "50 ms) and prints the file name. Both end after --count / --duration, on\n"
         "Ctrl+C, SIGTERM or SIGHUP, and read when its output is closed, with one\n"
         "summary line on standard error.\n"
         "find looks for sensors whose settings are unknown, with reads only, on the ports\n"
         "named (every port the system lists when none is), every line setting at every\n"
         "address, --baud/--parity/--address first; it prints each sensor found as\n"
         "options to paste, ends at the first with --first, and on Ctrl+C with those\n"
         "found so far.\n"
         "Exit status: 0 done, 1 port not opened or configured, 2 usage, 3 no reading\n"
         "within --wait, 4 the record file could not be created or written, 5 the MQTT\n"
         "broker refused the connection, 6 readings were left unpublished, 7 internal\n"
         "error, 8 read --count printed a reading outside the tolerance, 9 find found no\n"
         "sensor, 10 the file named with --calibration cannot be read.\n";
}

}  // namespace

const std::string kUsage = MakeUsage();

namespace {

bool ParseLong(const std::string& text, long* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseDouble(const std::string& text, double* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(*value);
}

// A text the command line gave, as a message shows it on one line: control
// characters as escapes (a line feed as \n), so that a name holding one
// neither breaks the message nor hides in it.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (u < 0x20 || u == 0x7F) shown += std::string("\\x") + kHex[u >> 4] + kHex[u & 0xF];
    else shown += c;
  }
  return shown;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// What CLI11 says of an option given twice ("needs a value") or of one
// whose value is missing before the next option (--lower --upper 20: the
// 20 "unexpected", or --upper --lower read as a value) would mislead: said
// here first, for the options of command that take a value. A value that
// starts with "--" goes as --out=--name.
std::optional<std::string> MisgivenValue(const std::vector<std::string>& args, std::size_t from,
                                         const CLI::App& command) {
  std::set<std::string> seen;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (!arg.starts_with("--")) continue;
    const std::string name = arg.substr(0, arg.find('='));
    const CLI::Option* option = command.get_option_no_throw(name);
    if (!option || option->get_positional() || option->get_items_expected_max() == 0) continue;
    // find takes --port once for each port.
    if (option->get_items_expected_max() == 1 && !seen.insert(name).second)
      return name + " is given more than once: give it once";
    if (name.size() == arg.size() && (i + 1 == args.size() || args[i + 1].starts_with("--")))
      return name + " needs a value";
  }
  return std::nullopt;
}

// What each option may be, as its error message says: "9600, 19200 or 38400".
const std::string kBaudsAllowed = CliNames(kBaudRates, ", ", " or ");
const std::string kPresetsAllowed = CliNames(kParityPresets, ", ", " or ");
const std::string kResolutionsAllowed = CliNames(kResolutions, ", ", " or ");

// A value check whose message says what is allowed. CLI11 reports it as
// "--option: message".
CLI::Validator Check(std::function<bool(const std::string&)> ok, std::string allowed) {
  return CLI::Validator(
      [ok = std::move(ok), allowed](std::string& value) -> std::string {
        return ok(value) ? std::string() : "must be " + allowed + ", not '" + Shown(value) + "'";
      },
      allowed);
}

// A whole number from min to max.
CLI::Validator WholeNumber(long min, long max, std::string allowed) {
  return Check(
      [min, max](const std::string& v) {
        long n = 0;
        return ParseLong(v, &n) && n >= min && n <= max;
      },
      std::move(allowed));
}
constexpr long kNoLimit = std::numeric_limits<long>::max();

}  // namespace

std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<CliOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  if (args.empty()) return fail("no command given");

  CliOptions o;
  std::string baud, parity, address, resolution, wait, settle, count, interval, duration, value, statsEvery;
  gauge::ToleranceFields toleranceFields;
  CLI::App app("movra-cli");
  app.set_help_flag();  // the usage text is ours
  bool help = false, version = false;
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);

  struct Sub {
    const char* name;
    Command command;
    CLI::App* app = nullptr;
  };
  Sub subs[] = {{"ports", Command::Ports},     {"read", Command::Read},
                {"record", Command::Record},   {"zero", Command::Zero},
                {"set-address", Command::SetAddress}, {"set-baud", Command::SetBaud},
                {"set-parity", Command::SetParity}, {"find", Command::Find}};
  for (Sub& s : subs) {
    s.app = app.add_subcommand(s.name);
    s.app->set_help_flag();
    s.app->add_flag("--help,-h", help);
    // Unknown options are collected and named below, with the command.
    s.app->allow_extras();
    if (s.command == Command::Ports) continue;
    // Any name the system can open: /dev/serial/by-id/... names are long.
    const auto portName = Check([](const std::string& v) { return !v.empty() && !HasControlCharacter(v); },
                                "a port name (no control characters)");
    if (s.command == Command::Find) s.app->add_option("--port", o.ports)->allow_extra_args(false)->check(portName);
    else s.app->add_option("--port", o.port)->check(portName);
    if (s.command == Command::Find) {
      s.app->add_flag("--first", o.first);
      s.app->add_option("--max-address", value)->check(WholeNumber(1, 255, "1..255"));
    }
    s.app->add_option("--baud", baud)->check(
        Check([](const std::string& v) { return BaudRateNamed(v) != nullptr; }, kBaudsAllowed));
    s.app->add_option("--parity", parity)->check(
        Check([](const std::string& v) { return ParityPresetNamed(v) != nullptr; }, kPresetsAllowed));
    s.app->add_option("--address", address)->check(WholeNumber(1, 255, "1..255"));
    s.app->add_option("--resolution", resolution)->check(
        Check([](const std::string& v) { return ResolutionNamed(v) != nullptr; }, kResolutionsAllowed));
    s.app->add_option("--calibration", o.calibration)->each([&o](const std::string&) { o.calibrationNamed = true; });
    // 0 would let the first poll's answer race the deadline.
    s.app->add_option("--wait", wait)->check(WholeNumber(1, 3600000, "1..3600000 ms"));
    // find settles by the scan's own rule.
    if (s.command != Command::Find)
      s.app->add_option("--settle", settle)->check(WholeNumber(0, 60000, "0..60000 ms"));
    if (s.command == Command::Read)
      s.app->add_option("--count", count)->check(WholeNumber(1, kNoLimit, "a whole number of at least 1"));
    if (s.command == Command::Record) {
      s.app->add_option("--interval", interval)->check(
          WholeNumber(std::numeric_limits<long>::min(), kNoLimit,
                      "a whole number of ms (51..35999999; anything else gives 50 as in the window)"));
      s.app->add_option("--duration", duration)->check(Check(
          [](const std::string& v) {
            double d = 0;
            return ParseDouble(v, &d) && d > 0 && d <= 1e9;
          },
          "a number of seconds above 0"));
      s.app->add_option("--out", o.out)->check(
          Check([](const std::string& v) { return !v.empty(); }, "a file name"));
    }
    if (s.command == Command::Read || s.command == Command::Record) {
      for (const gauge::ToleranceField field : gauge::kToleranceFields)
        s.app->add_option(std::string("--") + gauge::ToleranceFieldKey(field), gauge::TextOf(toleranceFields, field))
            ->check(Check([](const std::string& v) { return v.find_first_not_of(" \t") != std::string::npos; },
                          "a number"));
      s.app->add_flag("--stats", o.stats);
      s.app->add_option("--report", o.report)->check(
          Check([](const std::string& v) { return !v.empty(); }, "a file name"));
      // The URL is taken apart again where the publisher is made; here it
      // is only checked, so that a bad one is a usage error.
      s.app->add_option("--mqtt", o.mqttUrl)->check(
          CLI::Validator([](std::string& v) { return CheckPublishUrl(v); }, "URL"));
      s.app->add_option("--mqtt-ca", o.mqttCaFile)->check(
          Check([](const std::string& v) { return !v.empty(); }, "a file name"));
      s.app->add_option("--mqtt-credentials", o.mqttCredentials)->check(
          Check([](const std::string& v) { return !v.empty(); }, "a file name"));
      s.app->add_option("--mqtt-stats-every", statsEvery)->check(WholeNumber(1, 1000000, "1..1000000 readings"));
    }
    // The sensor takes 1..254 as its own address.
    if (s.command == Command::SetAddress) s.app->add_option("value", value)->check(WholeNumber(1, 254, "1..254"));
    if (s.command == Command::SetBaud)
      s.app->add_option("value", value)->check(
          Check([](const std::string& v) { return BaudRateNamed(v) != nullptr; }, kBaudsAllowed));
    if (s.command == Command::SetParity)
      s.app->add_option("value", value)->check(
          Check([](const std::string& v) { return ParityPresetNamed(v) != nullptr; }, kPresetsAllowed));
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const Sub* named = std::find_if(std::begin(subs), std::end(subs), [&](const Sub& s) { return args[i] == s.name; });
    if (named == std::end(subs)) continue;
    if (const auto problem = MisgivenValue(args, i + 1, *named->app)) return fail(*problem);
    break;
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ExtrasError&) {
    // Only reached at the top: what should have been the command.
    return fail("unknown command '" + Shown(args.front()) + "'");
  } catch (const CLI::ArgumentMismatch& e) {
    // "--port: 1 required TEXT missing"
    const std::string what = e.what();
    return fail(what.substr(0, what.find(':')) + " needs a value");
  } catch (const CLI::ParseError& e) {
    return fail(Shown(e.what()));
  }
  if (help) {
    o.command = Command::Help;
    return o;
  }
  const Sub* chosen = nullptr;
  for (const Sub& s : subs)
    if (s.app->parsed()) chosen = &s;
  if (!chosen) {
    if (version) {
      o.command = Command::Version;
      return o;
    }
    return fail("no command given");
  }
  o.command = chosen->command;
  const std::string name = chosen->name;
  for (const std::string& extra : chosen->app->remaining()) {
    if (extra.starts_with("-")) return fail("unknown option '" + Shown(extra) + "' for " + name);
    return fail("unexpected argument '" + Shown(extra) + "'");
  }
  if (version) return fail("--version takes no command");

  long n = 0;
  if (!baud.empty()) {
    o.baud = SettingOf(*BaudRateNamed(baud));
    o.baudRow = BaudRowOf(o.baud.rate);
  }
  if (!parity.empty()) {
    o.parity = SettingOf(*ParityPresetNamed(parity));
    o.parityName = ParityPresetNamed(parity)->cliName;
    o.presetRow = PresetRowOf(o.parity.parity, o.parity.stopBits);
  }
  if (o.command == Command::Find && !value.empty() && ParseLong(value, &n)) o.maxAddress = static_cast<std::uint8_t>(n);
  if (!address.empty() && ParseLong(address, &n)) o.address = static_cast<std::uint8_t>(n);
  if (!resolution.empty()) o.resolution = ResolutionNamed(resolution)->perCount;
  if (!wait.empty() && ParseLong(wait, &n)) o.waitMs = static_cast<int>(n);
  if (!settle.empty() && ParseLong(settle, &n)) o.settleMs = static_cast<int>(n);
  if (!count.empty() && ParseLong(count, &n)) o.count = n;
  if (!interval.empty()) o.interval = interval;
  double d = 0;
  if (!duration.empty() && ParseDouble(duration, &d)) o.durationS = d;

  switch (o.command) {
    case Command::SetAddress:
    case Command::SetBaud:
    case Command::SetParity:
      if (value.empty()) return fail(name + " needs a value");
      if (o.command == Command::SetAddress && ParseLong(value, &n)) o.newAddress = static_cast<int>(n);
      if (o.command == Command::SetBaud) o.newBaud = SettingOf(*BaudRateNamed(value));
      if (o.command == Command::SetParity) o.newParity = SettingOf(*ParityPresetNamed(value));
      break;
    default:
      break;
  }
  if (o.mqttUrl.empty() && (!o.mqttCaFile.empty() || !o.mqttCredentials.empty()))
    return fail(std::string(!o.mqttCaFile.empty() ? "--mqtt-ca" : "--mqtt-credentials") + " needs --mqtt URL");
  if (!statsEvery.empty() && ParseLong(statsEvery, &n)) o.mqttStatsEvery = n;
  if (o.mqttUrl.empty() && o.mqttStatsEvery) return fail("--mqtt-stats-every needs --mqtt URL");
  if (!o.mqttCaFile.empty() && !o.mqttUrl.starts_with("mqtts://")) return fail("--mqtt-ca needs an mqtts:// URL");
  // The operator's numbers by the gauge's own rules, as the panel reads them.
  gauge::ToleranceProblem problem;
  const auto tolerance = gauge::ToleranceFromFields(toleranceFields, &problem);
  if (!tolerance) return fail(std::string("--") + gauge::ToleranceFieldKey(problem.field) + ": " + problem.message);
  o.tolerance = *tolerance;
  for (const gauge::ToleranceField field : gauge::kToleranceFields)
    if (!gauge::TextOf(toleranceFields, field).empty()) o.stats = o.toleranceGiven = true;
  if (o.command != Command::Ports && o.command != Command::Find && o.port.empty())
    return fail(name + " needs --port NAME");
  return o;
}

}  // namespace movra::cli
