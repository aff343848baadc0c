// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movra::dialog {

// What the dialog keeps between runs, per user, as named texts, in the
// platform's usual place: QSettings on Linux (~/.config/Movra/Movra.conf),
// the registry under HKCU\Software\Movra on Windows. Only the gauge's
// tolerance is kept; nothing of the main window's start-up comes from here.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;

  // The text stored under name, or nullopt when there is none.
  virtual std::optional<std::string> Load(std::string_view name) = 0;
  // When Load finds no text under name: why, if something is stored there
  // that cannot be read as text at all (a settings file that is no settings
  // file, a registry value of another type); "" when nothing is stored.
  virtual std::string Unreadable(std::string_view name) {
    (void)name;
    return {};
  }
  // Stores text under name, on the disk (or in the registry) before it
  // returns; false when that failed (a folder or key not writable).
  virtual bool Store(std::string_view name, std::string_view text) = 0;
};

// The tolerance, as ToleranceToText writes it.
inline constexpr const char* kGaugeToleranceSetting = "GaugeTolerance";

}  // namespace movra::dialog
