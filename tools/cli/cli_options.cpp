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

// The commands, each with its operand and its options as the usage lines
// show them: the parser's commands and the usage lines come from here.
struct CommandRow {
  const char* name;
  Command command;
  std::string operand;             // set-address N; set-baud the names of kBaudRates
  std::vector<std::string> lines;  // the options, a usage line each
};

const std::vector<CommandRow>& Commands() {
  static const std::vector<CommandRow> rows = {
      {"ports", Command::Ports, "", {}},
      {"read", Command::Read, "", {"--port NAME [common] [gauge] [--count N]"}},
      {"record", Command::Record, "", {"--port NAME [common] [gauge] [--interval MS]", "[--duration S] [--out FILE]"}},
      {"zero", Command::Zero, "", {"--port NAME [common]"}},
      {"set-address", Command::SetAddress, "N", {"--port NAME [common]"}},
      {"set-baud", Command::SetBaud, CliNames(kBaudRates, "|"), {"--port NAME [common]"}},
      {"set-parity", Command::SetParity, CliNames(kParityPresets, "|"), {"--port NAME [common]"}},
      {"find", Command::Find, "",
       {"[--port NAME]... [--baud B] [--parity P] [--address A]",
        "[--first] [--max-address 1..255 (255)] [--resolution R]"}},
  };
  return rows;
}

// One line per command, the options of all in one column.
std::string CommandLines() {
  auto head = [](const CommandRow& row) { return row.operand.empty() ? std::string(row.name) : row.name + (" " + row.operand); };
  std::size_t width = 0;
  for (const CommandRow& row : Commands()) width = std::max(width, head(row).size() + 1);
  std::string text;
  for (const CommandRow& row : Commands()) {
    std::string line = (text.empty() ? "usage: movra-cli " : "       movra-cli ") + head(row);
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
      if (i > 0) line += "\n" + std::string(std::string_view("       movra-cli ").size(), ' ');
      line.append(width - (i == 0 ? head(row).size() : 0), ' ');
      line += row.lines[i];
    }
    text += line + "\n";
  }
  return text;
}

std::string MakeUsage() {
  const std::string bauds = CliNames(kBaudRates, "|");
  const std::string presets = CliNames(kParityPresets, "|");
  const std::string resolutions = CliNames(kResolutions, "|");
  return CommandLines() +
         "common: --baud " + bauds + " (" + kBaudRates[kDefaultBaudRow].cliName + ")  --parity " + presets + " (" +
         kParityPresets[kDefaultPresetRow].cliName + ")\n"
         "        --address 1..255 (1)  --resolution " + resolutions + " (" +
         kResolutions[kDefaultResolutionRow].cliName + ")\n"
         "        --calibration FILE (kbVal.txt)  --wait MS (1..3600000, 2000)\n"
         "        --settle MS (0..60000, " + std::to_string(SerialLink::kSettlePause.count()) +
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

// Built during static initialisation, so a static initialiser in another source file must not read
// it: the order between files is not fixed.
const std::string kUsage = MakeUsage();

namespace {

// The whole text has to be one number: from_chars skips no spaces and takes no plus sign, so "
// 12", "+12" and "12x" fail, as does a number too large for long. A minus sign passes, so callers
// check the range. Use *value only after true: "12x" stores 12 and still returns false.
bool ParseLong(const std::string& text, long* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Like ParseLong, but exponents such as "1e3" are accepted. from_chars also reads "inf" and "nan",
// which the isfinite test turns away.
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

// What each option may be, as its error message says: the table's names,
// "A, B or C".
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

// Each option once: its name, its check, and the typed field its value
// goes into. CLI11 runs the check on the text before the store.
CLI::Option* Whole(CLI::App* app, const std::string& name, long min, long max, std::string allowed,
                   std::function<void(long)> store) {
  return app
      ->add_option_function<std::string>(name,
                                         [store = std::move(store)](const std::string& v) {
                                           long n = 0;
                                           if (ParseLong(v, &n)) store(n);
                                         })
      ->check(WholeNumber(min, max, std::move(allowed)));
}

// A value named in one of the line settings' tables (9600, odd1, 0.001).
template <typename Row>
CLI::Option* Named(CLI::App* app, const std::string& name, const Row* (*lookup)(std::string_view),
                   const std::string& allowed, std::function<void(const Row&)> store) {
  return app
      ->add_option_function<std::string>(name,
                                         [lookup, store = std::move(store)](const std::string& v) {
                                           if (const Row* row = lookup(v)) store(*row);
                                         })
      ->check(Check([lookup](const std::string& v) { return lookup(v) != nullptr; }, allowed));
}

CLI::Option* FileName(CLI::App* app, const std::string& name, std::string* into) {
  return app->add_option(name, *into)->check(Check([](const std::string& v) { return !v.empty(); }, "a file name"));
}

// The options of one command, bound to o.
void AddOptions(CLI::App* app, Command command, CliOptions& o, gauge::ToleranceFields& toleranceFields) {
  if (command == Command::Ports) return;
  // Any name the system can open: /dev/serial/by-id/... names are long.
  const auto portName = Check([](const std::string& v) { return !v.empty() && !HasControlCharacter(v); },
                              "a port name (no control characters)");
  if (command == Command::Find) {
    app->add_option("--port", o.ports)->allow_extra_args(false)->check(portName);
    app->add_flag("--first", o.first);
    Whole(app, "--max-address", 1, 255, "1..255", [&o](long n) { o.maxAddress = static_cast<std::uint8_t>(n); });
  } else {
    app->add_option("--port", o.port)->check(portName);
  }
  Named<BaudRate>(app, "--baud", BaudRateNamed, kBaudsAllowed, [&o](const BaudRate& row) {
    o.baud = SettingOf(row);
    o.baudRow = BaudRowOf(o.baud.rate);
  });
  Named<ParityPreset>(app, "--parity", ParityPresetNamed, kPresetsAllowed, [&o](const ParityPreset& row) {
    o.parity = SettingOf(row);
    o.parityName = row.cliName;
    o.presetRow = PresetRowOf(o.parity.parity, o.parity.stopBits);
  });
  Whole(app, "--address", 1, 255, "1..255", [&o](long n) { o.address = static_cast<std::uint8_t>(n); });
  Named<Resolution>(app, "--resolution", ResolutionNamed, kResolutionsAllowed,
                    [&o](const Resolution& row) { o.resolution = row.perCount; });
  app->add_option("--calibration", o.calibration)->each([&o](const std::string&) { o.calibrationNamed = true; });
  // 0 would let the first poll's answer race the deadline.
  Whole(app, "--wait", 1, 3600000, "1..3600000 ms", [&o](long n) { o.waitMs = static_cast<int>(n); });
  // find settles by the scan's own rule.
  if (command != Command::Find)
    Whole(app, "--settle", 0, 60000, "0..60000 ms", [&o](long n) { o.settleMs = static_cast<int>(n); });
  if (command == Command::Read)
    Whole(app, "--count", 1, kNoLimit, "a whole number of at least 1", [&o](long n) { o.count = n; });
  if (command == Command::Record) {
    app->add_option("--interval", o.interval)
        ->check(WholeNumber(std::numeric_limits<long>::min(), kNoLimit,
                            "a whole number of ms (51..35999999; anything else gives 50 as in the window)"));
    app->add_option_function<std::string>("--duration",
                                          [&o](const std::string& v) {
                                            double d = 0;
                                            if (ParseDouble(v, &d)) o.durationS = d;
                                          })
        ->check(Check(
            [](const std::string& v) {
              double d = 0;
              return ParseDouble(v, &d) && d > 0 && d <= 1e9;
            },
            "a number of seconds above 0"));
    FileName(app, "--out", &o.out);
  }
  if (command == Command::Read || command == Command::Record) {
    for (const gauge::ToleranceField field : gauge::kToleranceFields)
      app->add_option(std::string("--") + gauge::ToleranceFieldKey(field), gauge::TextOf(toleranceFields, field))
          ->check(Check([](const std::string& v) { return v.find_first_not_of(" \t") != std::string::npos; },
                        "a number"));
    app->add_flag("--stats", o.stats);
    FileName(app, "--report", &o.report);
    // The URL is taken apart again where the publisher is made; here it
    // is only checked, so that a bad one is a usage error.
    app->add_option("--mqtt", o.mqttUrl)->check(CLI::Validator([](std::string& v) { return CheckPublishUrl(v); }, "URL"));
    FileName(app, "--mqtt-ca", &o.mqttCaFile);
    FileName(app, "--mqtt-credentials", &o.mqttCredentials);
    Whole(app, "--mqtt-stats-every", 1, 1000000, "1..1000000 readings", [&o](long n) { o.mqttStatsEvery = n; });
  }
  // The sensor takes 1..254 as its own address.
  if (command == Command::SetAddress)
    Whole(app, "value", 1, 254, "1..254", [&o](long n) { o.newAddress = static_cast<int>(n); });
  if (command == Command::SetBaud)
    Named<BaudRate>(app, "value", BaudRateNamed, kBaudsAllowed, [&o](const BaudRate& row) { o.newBaud = SettingOf(row); });
  if (command == Command::SetParity)
    Named<ParityPreset>(app, "value", ParityPresetNamed, kPresetsAllowed,
                        [&o](const ParityPreset& row) { o.newParity = SettingOf(row); });
}

}  // namespace

std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<CliOptions> {
    *error = std::move(message);
    return std::nullopt;
  };
  if (args.empty()) return fail("no command given");

  CliOptions o;
  gauge::ToleranceFields toleranceFields;
  CLI::App app("movra-cli");
  app.set_help_flag();  // the usage text is ours
  bool help = false, version = false;
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  std::vector<CLI::App*> subs;
  for (const CommandRow& row : Commands()) {
    CLI::App* sub = app.add_subcommand(row.name);
    sub->set_help_flag();
    sub->add_flag("--help,-h", help);
    // Unknown options are collected and named below, with the command.
    sub->allow_extras();
    AddOptions(sub, row.command, o, toleranceFields);
    subs.push_back(sub);
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto named = std::find_if(Commands().begin(), Commands().end(),
                                    [&](const CommandRow& row) { return args[i] == row.name; });
    if (named == Commands().end()) continue;
    const CLI::App& sub = *subs[static_cast<std::size_t>(named - Commands().begin())];
    if (const auto problem = MisgivenValue(args, i + 1, sub)) return fail(*problem);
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
  std::size_t chosen = subs.size();
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i]->parsed()) chosen = i;
  if (chosen == subs.size()) {
    if (version) {
      o.command = Command::Version;
      return o;
    }
    return fail("no command given");
  }
  o.command = Commands()[chosen].command;
  const std::string name = Commands()[chosen].name;
  for (const std::string& extra : subs[chosen]->remaining()) {
    if (extra.starts_with("-")) return fail("unknown option '" + Shown(extra) + "' for " + name);
    return fail("unexpected argument '" + Shown(extra) + "'");
  }
  if (version) return fail("--version takes no command");

  if (const CLI::Option* value = subs[chosen]->get_option_no_throw("value"); value && value->count() == 0)
    return fail(name + " needs a value");
  if (o.mqttUrl.empty() && (!o.mqttCaFile.empty() || !o.mqttCredentials.empty()))
    return fail(std::string(!o.mqttCaFile.empty() ? "--mqtt-ca" : "--mqtt-credentials") + " needs --mqtt URL");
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
