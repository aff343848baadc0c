// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calibration.h"
#include "line_settings.h"
#include "serial_link.h"
#include "tolerance.h"

namespace movra::cli {

enum class Command { Ports, Read, Record, Zero, SetAddress, SetBaud, SetParity, Find, Help, Version };

struct CliOptions {
  Command command = Command::Help;
  std::string port;
  BaudSetting baud = SettingOf(kBaudRates[kDefaultBaudRow]);
  ParitySetting parity = SettingOf(kParityPresets[kDefaultPresetRow]);
  const char* parityName = kParityPresets[kDefaultPresetRow].cliName;
  std::uint8_t address = 1;
  double resolution = kResolutions[kDefaultResolutionRow].perCount;
  std::string calibration = kCalibrationFileName;
  bool calibrationNamed = false;  // given with --calibration: it must be readable
  int waitMs = 2000;
  // The pause after the port opens (and after set-baud/set-parity reopen
  // it) before the first request: the window's by default.
  int settleMs = static_cast<int>(SerialLink::kSettlePause.count());
  std::optional<long> count;        // read
  std::string interval = "50";      // record, as the window's field holds it
  std::optional<double> durationS;  // record
  std::string out;                  // record
  int newAddress = 0;               // set-address
  BaudSetting newBaud;              // set-baud
  ParitySetting newParity;          // set-parity
  // find: the ports named (none: every port the system lists), the line
  // and address to try first, whether the first sensor found ends it, and
  // the highest address tried.
  std::vector<std::string> ports;
  int baudRow = kDefaultBaudRow;
  int presetRow = kDefaultPresetRow;
  bool first = false;
  std::uint8_t maxAddress = 255;
  // read and record: publishing to MQTT (empty url: none). The URL has been
  // checked; the broker's user name and password never come from here.
  std::string mqttUrl;              // mqtt://HOST[:PORT]/PREFIX or mqtts://...
  std::string mqttCaFile;           // mqtts: the CAs to trust
  std::string mqttCredentials;      // file of user= and password= lines
  std::optional<long> mqttStatsEvery;  // the gauge's statistics to PREFIX/stats after this many readings
  // read and record: the part's tolerance (read judges each reading against
  // its limits), and whether a statistics line ends the run: with --stats,
  // or when any tolerance option is given.
  gauge::Tolerance tolerance;
  bool toleranceGiven = false;  // any tolerance option: the limits are said at the start
  bool stats = false;
  std::string report;  // read and record: the report's HTML file, written at the end

};

// Parses the arguments after the program name; on a usage error returns
// nullopt and puts the message (which option, what is allowed) into *error.
std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string* error);

extern const std::string kUsage;  // from the line settings table

}  // namespace movra::cli
