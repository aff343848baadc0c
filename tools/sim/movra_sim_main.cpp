// SPDX-License-Identifier: GPL-3.0-or-later
// movra-sim: plays the displacement sensor on a pseudo-terminal, for trying
// the program without the hardware and for the soak tests.
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "line_settings.h"
#include "simulated_sensor.h"

namespace {

// The baud codes as the sensor's register takes them: "0 9600, 1 19200, ...".
std::string BaudCodes() {
  // An empty result so far marks the first row, so the separator goes between entries and never
  // before the first or after the last.
  std::string codes;
  for (const movra::BaudRate& row : movra::kBaudRates)
    codes += (codes.empty() ? "" : ", ") + std::to_string(row.code) + " " + row.text;
  return codes;
}

// The parity codes as the sensor's register takes them: "0 none2, 1 odd1, ...".
std::string ParityCodes() {
  std::string codes;
  for (const movra::ParityPreset& row : movra::kParityPresets)
    codes += (codes.empty() ? "" : ", ") + std::to_string(row.code) + " " + row.cliName;
  return codes;
}

// Built at start-up from the baud and parity tables and from a default SimSettings, so the codes
// and the defaults shown for them follow those definitions. The other defaults, such as (1) and
// (1000), are plain text and have to be kept in step by hand.
const std::string kUsageText =
    "usage: movra-sim [options]\n"
    "Plays the grating displacement sensor (a Modbus RTU slave) on a new\n"
    "pseudo-terminal and prints the port name to open. Runs until interrupted.\n"
    "\n"
    "  --address N         slave address (1)\n"
    "  --baud-code C       " + BaudCodes() + " (" + std::to_string(movra::sim::SimSettings{}.baudCode) + ")\n"
    "  --parity-code C     " + ParityCodes() + " (" + std::to_string(movra::sim::SimSettings{}.parityCode) + ")\n"
    "  --fixed COUNT       serve a fixed signed count instead of a slow wave\n"
    "  --link PATH         also make PATH a symlink to the port (short, stable name)\n"
    "  --also A:B:P[:COUNT]  another sensor on the same line: address A, baud code B,\n"
    "                      parity code P, serving COUNT (0); may be given again\n"
    "  --echo              not a sensor: send every byte received straight back\n"
    "  --garbage           not a sensor: answer every request with garbage\n"
    "  --delay MS          wait before each answer\n"
    "  --last-byte-delay MS  wait before each answer's last byte\n"
    "  --silent            never answer reads\n"
    "  --noise N           N random bytes before each answer\n"
    "  --bad-crc           answers with a wrong CRC\n"
    "  --exception         exception answers instead of readings\n"
    "  --stale             a lone address byte before each answer\n"
    "  --random-rate R     give a fraction R of answers one random fault\n"
    "  --seed S            seed of the random faults (1)\n"
    "  --log FILE          append every served count to FILE, one per line\n"
    "  --pull-every S      every S seconds pull the port away (needs --link)\n"
    "  --pull-after N      pull it away once N reads were answered since the last plug,\n"
    "                      whenever that is (needs --link)\n"
    "  --pulled-for MS     and plug it back after MS (1000)\n"
    "  --help\n";
// Points into kUsageText's own buffer, so it must stay below it: objects in one source file are
// initialised from top to bottom, and the const string never reallocates.
const char* const kUsage = kUsageText.c_str();

// The one thing the signal handler touches. A handler may portably write this type, and volatile
// makes the loops in main read it afresh each time.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// True only when the whole text is a number: "12x" stops at the x and fails, and so does empty
// text. By then "12x" has already stored 12 in *value, so callers must go by the return value.
bool ParseNumber(std::string_view text, double* value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  movra::sim::SimSettings settings;
  movra::sim::SimFaults faults;
  std::string logPath;
  // Zero leaves either kind of pull switched off.
  double pullEveryS = 0;
  double pullAfterReads = 0;
  double pulledForMs = 1000;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Returns true on a match, so the || chain below stops at the first flag that fits. Flags take
    // one argument; everything after the chain takes two.
    auto flag = [&](std::string_view name, bool* target) {
      if (arg != name) return false;
      *target = true;
      return true;
    };
    if (flag("--silent", &faults.silent) || flag("--bad-crc", &faults.badCrc) ||
        flag("--exception", &faults.exception) || flag("--stale", &faults.staleAddressByte) ||
        flag("--echo", &faults.echo) || flag("--garbage", &faults.garbage))
      continue;
    // Whatever is not a flag needs a value after it, so an unknown word at the end of the command
    // line lands here too.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "movra-sim: unknown option or missing value: %s\n%s", argv[i], kUsage);
      return 2;
    }
    // From here on argv[i] is the value and argv[i - 1] the option, which the messages below rely
    // on.
    const std::string_view value = argv[++i];
    double number = 0;
    // Tried for every value, but a failure counts only after --also, --link and --log have had
    // their turn, as their values need not be numbers.
    const bool numeric = ParseNumber(value, &number);
    auto bad = [&] {
      std::fprintf(stderr, "movra-sim: %s wants a number, not '%s'\n", argv[i - 1], argv[i]);
      return 2;
    };
    if (arg == "--also") {
      // A:B:P[:COUNT]
      double part[4] = {0, 0, 0, 0};
      std::size_t parts = 0;
      std::string_view rest = value;
      // With "2:1:0:500" each round takes one field and drops it with its colon; the fourth finds
      // no colon and empties rest. A field that does not parse stays in rest.
      while (parts < 4) {
        const std::size_t colon = rest.find(':');
        if (!ParseNumber(rest.substr(0, colon), &part[parts])) break;
        ++parts;
        if (colon == std::string_view::npos) {
          rest = {};
          break;
        }
        rest.remove_prefix(colon + 1);
      }
      // Text left in rest means a bad field or a fifth one: "2:1:x" stops with two parts, and
      // "2:1:0:5:6" leaves "6". Without COUNT, part[3] keeps its 0.
      if (parts < 3 || !rest.empty() || part[0] < 1 || part[0] > 255) {
        std::fprintf(stderr, "movra-sim: --also wants ADDRESS:BAUDCODE:PARITYCODE[:COUNT], not '%s'\n", argv[i]);
        return 2;
      }
      settings.others.push_back({static_cast<std::uint8_t>(part[0]), static_cast<std::uint8_t>(part[1]),
                                 static_cast<std::uint8_t>(part[2]), static_cast<std::int32_t>(part[3])});
    } else if (arg == "--link") settings.linkPath = std::string(value);
    else if (arg == "--log") logPath = std::string(value);
    else if (!numeric) return bad();
    else if (arg == "--address") settings.address = static_cast<std::uint8_t>(number);
    else if (arg == "--baud-code") settings.baudCode = static_cast<std::uint8_t>(number);
    else if (arg == "--parity-code") settings.parityCode = static_cast<std::uint8_t>(number);
    else if (arg == "--fixed") settings.fixedCount = static_cast<std::int32_t>(number);
    else if (arg == "--delay") faults.answerDelayMs = static_cast<int>(number);
    else if (arg == "--last-byte-delay") faults.lastByteDelayMs = static_cast<int>(number);
    else if (arg == "--noise") faults.noiseBytes = static_cast<int>(number);
    else if (arg == "--random-rate") faults.randomRate = number;
    else if (arg == "--seed") faults.seed = static_cast<std::uint32_t>(number);
    else if (arg == "--pull-every") pullEveryS = number;
    else if (arg == "--pull-after") pullAfterReads = number;
    else if (arg == "--pulled-for") pulledForMs = number;
    else {
      std::fprintf(stderr, "movra-sim: unknown option: %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
  }
  // Checked after all the arguments are read, so --link may come before or after the pull options.
  if ((pullEveryS > 0 || pullAfterReads > 0) && settings.linkPath.empty()) {
    std::fputs("movra-sim: --pull-every and --pull-after need --link, so the port keeps its name\n", stderr);
    return 2;
  }

  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    log = std::fopen(logPath.c_str(), "a");
    if (!log) {
      std::fprintf(stderr, "movra-sim: cannot open %s: %s\n", logPath.c_str(), std::strerror(errno));
      return 1;
    }
  }

  movra::sim::SimulatedSensor sensor(settings);
  sensor.SetFaults(faults);
  if (log)
    sensor.SetServedLog([log](std::int32_t count) {
      // Flushed line by line, so whoever follows the file sees each count as it is served, and a
      // killed run loses none already logged.
      std::fprintf(log, "%d\n", count);
      std::fflush(log);
    });
  if (!sensor.Start()) {
    std::fprintf(stderr, "movra-sim: could not open a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // Stays "?" when the code is not in the table.
  const char* baudText = "?";
  const char* presetText = "?";
  for (const movra::BaudRate& row : movra::kBaudRates)
    if (row.code == settings.baudCode) baudText = row.text;
  for (const movra::ParityPreset& row : movra::kParityPresets)
    if (row.code == settings.parityCode) presetText = row.text;
  // Standard output carries the port name alone, so a script can read it as one line; the text for
  // people goes to standard error.
  std::printf("%s\n", sensor.portPath().c_str());
  std::fprintf(stderr,
               "movra-sim: sensor at address %u on %s, %s baud, %s. Type this port name into\n"
               "Movra's port field and connect with the same settings. Ctrl+C ends.\n",
               settings.address, sensor.portPath().c_str(), baudText, presetText);
  // Into a pipe, standard output is fully buffered: without this a waiting script would not get
  // the name while the simulator runs.
  std::fflush(stdout);

  // Sleeps in short steps so a signal ends the run promptly.
  auto sleepMs = [](double ms) {
    const timespec step{0, 20'000'000};
    // Counts whole steps, so times round up to 20 ms: 50 ms takes three steps, 60 ms.
    for (double slept = 0; slept < ms && !g_stop; slept += 20) nanosleep(&step, nullptr);
  };
  while (!g_stop) {
    // Takes precedence over --pull-every when both are given. The starting count is read anew each
    // round, after the last Plug: with 12 reads answered and --pull-after 5, the pull comes at 17.
    if (pullAfterReads > 0) {
      // Looked at in the same 20 ms steps: a test waits for the pull after
      // its readings, however long its start took.
      const std::uint64_t from = sensor.readsAnswered();
      while (!g_stop && sensor.readsAnswered() - from < pullAfterReads) sleepMs(20);
    } else if (pullEveryS <= 0) {
      // With no pulls asked for, sleeps until a signal has been handled, then the loop looks at
      // g_stop again.
      pause();
      continue;
    } else {
      sleepMs(pullEveryS * 1000);
    }
    // A stop during the wait ends the run without one more pull.
    if (g_stop) break;
    sensor.Pull();
    sleepMs(pulledForMs);
    if (!g_stop) sensor.Plug();
  }
  // Comes before the file is closed, because the served-count callback writes through the same log
  // pointer.
  sensor.Stop();
  if (log) std::fclose(log);
  return 0;
}
