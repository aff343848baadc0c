// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "settings_store.h"

namespace movra::win32 {

// The dialog's settings as REG_SZ values of one registry key of the
// user's, by default HKCU\Software\Movra; the key is made by the first
// store.
class RegistrySettingsStore final : public dialog::ISettingsStore {
 public:
  static constexpr const wchar_t* kDefaultKey = L"Software\\Movra";

  explicit RegistrySettingsStore(std::wstring key = kDefaultKey, HKEY root = HKEY_CURRENT_USER)
      : m_root(root), m_key(std::move(key)) {}

  std::optional<std::string> Load(std::string_view name) override;
  bool Store(std::string_view name, std::string_view text) override;
  std::string Unreadable(std::string_view name) override;

 private:
  HKEY m_root;
  std::wstring m_key;
};

}  // namespace movra::win32
