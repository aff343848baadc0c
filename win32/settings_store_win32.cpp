// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_store_win32.h"

#include "utf8_win32.h"

namespace movra::win32 {

std::optional<std::string> RegistrySettingsStore::Load(std::string_view name) {
  const std::optional<std::wstring> value = WideFromUtf8(name);
  if (!value) return std::nullopt;
  // As the registry holds it: a value typed by hand as REG_EXPAND_SZ would
  // come back with its %NAME% parts replaced (RegGetValue expands them),
  // and be judged by what no one typed; unexpanded, the dialog refuses it
  // as any unreadable tolerance.
  constexpr DWORD kAsHeld = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD bytes = 0;
  if (RegGetValueW(m_root, m_key.c_str(), value->c_str(), kAsHeld, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The size counts the terminating null; a value may change in between.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(m_root, m_key.c_str(), value->c_str(), kAsHeld, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return Utf8FromWide(text);
}

std::string RegistrySettingsStore::Unreadable(std::string_view name) {
  // A value Load could not read as text: REG_BINARY, REG_DWORD, ...
  const std::optional<std::wstring> value = WideFromUtf8(name);
  DWORD type = REG_NONE;
  if (!value || RegGetValueW(m_root, m_key.c_str(), value->c_str(), RRF_RT_ANY, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return {};
  return "the registry value " + std::string(name) + " is no text (type " + std::to_string(type) + ")";
}

bool RegistrySettingsStore::Store(std::string_view name, std::string_view text) {
  const std::optional<std::wstring> value = WideFromUtf8(name);
  const std::optional<std::wstring> data = WideFromUtf8(text);
  if (!value || !data) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(m_root, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // REG_SZ data includes its terminating null, hence the + 1: "abc" is written as 8 bytes.
  const LONG result = RegSetValueExW(key, value->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data->c_str()),
                                     static_cast<DWORD>((data->size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace movra::win32
