// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QWidget>

#include "next_to_owner.h"

namespace movra::ui {

// Where window's top left goes next to its parent, inside the available
// area of the parent's screen.
QPoint PlaceNextToParent(const QWidget& window, dialog::NextToOwner where);

}  // namespace movra::ui
