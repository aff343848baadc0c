// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_choice.h"

#include <algorithm>

namespace movra::dialog {

// Searches front to back with an exact string comparison; an empty list gives -1 as well.
int PositionOfText(std::span<const std::string> items, std::string_view text) {
  const auto at = std::find(items.begin(), items.end(), text);
  return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

}  // namespace movra::dialog
