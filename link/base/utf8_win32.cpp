// SPDX-License-Identifier: GPL-3.0-or-later
#define NOMINMAX
#include <windows.h>

#include "utf8_win32.h"

namespace movra {

std::optional<std::wstring> WideFromUtf8(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, which would make empty text look like invalid
  // UTF-8.
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  // Without a buffer this call only counts UTF-16 units: the two bytes of "é" give 1. The explicit
  // length keeps a terminator out of the count.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // With flags 0 an unpaired surrogate becomes U+FFFD instead of failing the conversion.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace movra
