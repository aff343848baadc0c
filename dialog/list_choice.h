// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace movra::dialog {

// A list's choice by its text, for every list of every dialog: the position
// of the item that reads exactly text (case counts: com3 is no item of a
// list that holds COM3, nor is "COM3 "), -1 for a text that is no item. A
// list never holds one text twice (the port names are made unique, the
// tables are).
int PositionOfText(std::span<const std::string> items, std::string_view text);

}  // namespace movra::dialog
