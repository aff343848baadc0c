// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "settings_store.h"

namespace movra::ui {

// The dialog's settings in QSettings: by default the user's own
// (~/.config/Movra/Movra.conf); a test gives a file of its own.
class QtSettingsStore final : public dialog::ISettingsStore {
 public:
  explicit QtSettingsStore(QString file = {}) : m_file(std::move(file)) {}

  std::optional<std::string> Load(std::string_view name) override;
  bool Store(std::string_view name, std::string_view text) override;
  std::string Unreadable(std::string_view name) override;

 private:
  QString m_file;
};

}  // namespace movra::ui
