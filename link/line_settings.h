// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace movra {

// The line settings the sensor knows, one row each. A row's place in its
// table is its position in the window's lists; the code is what the
// sensor's baud (0x0201) or parity (0x0202) register takes for it. The
// links, the window's lists, movra-cli and the simulated sensor all read
// these tables: a new rate is one row here and its speed_t in
// posix_speed.h.
struct BaudRate {
  std::uint32_t rate;   // baud
  std::uint8_t code;    // register 0x0201
  const char* text;     // the window's list item
  const char* cliName;  // movra-cli's --baud and set-baud
};

inline constexpr BaudRate kBaudRates[] = {
    {9600, 0x00, "9600", "9600"},
    {19200, 0x01, "19200", "19200"},
    {38400, 0x02, "38400", "38400"},
};

struct ParityPreset {
  std::uint8_t parity;    // 0 none, 1 odd, 2 even
  std::uint8_t stopBits;  // 0 one, 2 two
  std::uint8_t code;      // register 0x0202
  const char* text;       // UTF-8
  const char* cliName;
};

inline constexpr ParityPreset kParityPresets[] = {
    {0, 2, 0x00, "None,2停止位", "none2"},
    {1, 0, 0x01, "Odd,1停止位", "odd1"},
    {2, 0, 0x02, "Even,1停止位", "even1"},
};

struct Resolution {
  double perCount;      // display units per count
  const char* text;
  const char* cliName;
};

inline constexpr Resolution kResolutions[] = {
    {0.001, "千分", "0.001"},
    {0.0001, "万分", "0.0001"},
};

// The rows selected at start-up, and the line a position that names no
// row falls back to (a typed text that is no item reads as position -1).
inline constexpr int kDefaultBaudRow = 2;    // 38400
inline constexpr int kDefaultPresetRow = 0;  // none, two stop bits
inline constexpr int kDefaultResolutionRow = 0;

// What a command sends and opens: the rate or preset of the line and the
// code written into the sensor.
struct BaudSetting {
  std::uint32_t rate = 38400;
  std::uint8_t code = 0x02;
  bool operator==(const BaudSetting&) const = default;
};
// Four bytes, so that an atomic of it needs no lock.
struct alignas(4) ParitySetting {
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 2;
  std::uint8_t code = 0x00;
  bool operator==(const ParitySetting&) const = default;
};

constexpr BaudSetting SettingOf(const BaudRate& row) { return {row.rate, row.code}; }
constexpr ParitySetting SettingOf(const ParityPreset& row) { return {row.parity, row.stopBits, row.code}; }

// The setting of a list position: its row's; any other position gives the
// default row's line with the position's low 8 bits as the code (-1 writes
// 0xFF, which the sensor refuses).
BaudSetting BaudSettingAt(int position);
ParitySetting ParitySettingAt(int position);
// The resolution of a position; false for a position that names no row.
bool ResolutionAt(int position, double* perCount);

// The list position of a setting's line, -1 when no row has it.
int BaudRowOf(std::uint32_t rate);
int PresetRowOf(std::uint8_t parity, std::uint8_t stopBits);

// The row with that command-line name, or nullptr.
const BaudRate* BaudRateNamed(std::string_view cliName);
const ParityPreset* ParityPresetNamed(std::string_view cliName);
const Resolution* ResolutionNamed(std::string_view cliName);

// Whether both links can open a line with these settings: a rate of the
// table, parity 0..2, stop bits 0 (one) or 2 (two).
bool LineSettingsKnown(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits);

// The command-line names joined for a usage text: "A|B|C" with "|", "A, B
// or C" with ", " and " or ".
template <class Rows>
std::string CliNames(const Rows& rows, std::string_view separator, std::string_view last = {}) {
  std::string names;
  const std::size_t n = std::size(rows);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) names += (i + 1 == n && !last.empty()) ? last : separator;
    names += rows[i].cliName;
  }
  return names;
}

}  // namespace movra
