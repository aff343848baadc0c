// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movra {

// The program's names and paths are UTF-8; Windows' own text is wide
// (UTF-16). Every conversion between the two goes through here.

// nullopt for text that is not valid UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace movra
