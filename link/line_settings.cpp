// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_settings.h"

#include <iterator>

namespace movra {
namespace {

// Maps list positions, line values and command-line names to rows of the settings tables, by index
// or by linear search. The lookups by position share this bounds check and must pass it before
// they index; a negative position fails it.
template <class Table>
bool Names(const Table& rows, int position) {
  return position >= 0 && position < static_cast<int>(std::size(rows));
}

}  // namespace

BaudSetting BaudSettingAt(int position) {
  if (Names(kBaudRates, position)) return SettingOf(kBaudRates[position]);
  // Only the line falls back, not the code: position 3 gives 38400 baud with code 0x03.
  return {kBaudRates[kDefaultBaudRow].rate, static_cast<std::uint8_t>(position & 0xFF)};
}

ParitySetting ParitySettingAt(int position) {
  if (Names(kParityPresets, position)) return SettingOf(kParityPresets[position]);
  const ParityPreset& fallback = kParityPresets[kDefaultPresetRow];
  return {fallback.parity, fallback.stopBits, static_cast<std::uint8_t>(position & 0xFF)};
}

bool ResolutionAt(int position, double* perCount) {
  // On false, *perCount is not written, so the caller's value stands.
  if (!Names(kResolutions, position)) return false;
  *perCount = kResolutions[position].perCount;
  return true;
}

int BaudRowOf(std::uint32_t rate) {
  for (int i = 0; i < static_cast<int>(std::size(kBaudRates)); ++i)
    if (kBaudRates[i].rate == rate) return i;
  return -1;
}

// Both values must match one row: parity 2 with stop bits 2 gives -1, although LineSettingsKnown
// accepts that pair.
int PresetRowOf(std::uint8_t parity, std::uint8_t stopBits) {
  for (int i = 0; i < static_cast<int>(std::size(kParityPresets)); ++i)
    if (kParityPresets[i].parity == parity && kParityPresets[i].stopBits == stopBits) return i;
  return -1;
}

const BaudRate* BaudRateNamed(std::string_view cliName) {
  // The match is exact and case-sensitive, and the pointer leads into the constant table, so it
  // stays valid and is not freed.
  for (const BaudRate& row : kBaudRates)
    if (cliName == row.cliName) return &row;
  return nullptr;
}

const ParityPreset* ParityPresetNamed(std::string_view cliName) {
  for (const ParityPreset& row : kParityPresets)
    if (cliName == row.cliName) return &row;
  return nullptr;
}

const Resolution* ResolutionNamed(std::string_view cliName) {
  for (const Resolution& row : kResolutions)
    if (cliName == row.cliName) return &row;
  return nullptr;
}

bool LineSettingsKnown(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits) {
  return BaudRowOf(baudRate) >= 0 && parity <= 2 && (stopBits == 0 || stopBits == 2);
}

}  // namespace movra
