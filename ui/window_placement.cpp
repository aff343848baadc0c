// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_placement.h"

#include <QScreen>

namespace movra::ui {
namespace {

// Converts Qt geometry to edges for the placement arithmetic, right and bottom exclusive: left 100
// and width 50 give 150, where QRect::right() gives 149.
dialog::ScreenRect ScreenRectOf(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

QPoint PlaceNextToParent(const QWidget& window, dialog::NextToOwner where) {
  const QWidget* parent = window.parentWidget();
  // With no parent to sit beside, the window keeps its position.
  if (!parent) return window.pos();
  std::optional<dialog::ScreenRect> room;
  if (const QScreen* screen = parent->screen()) room = ScreenRectOf(screen->availableGeometry());
  const dialog::ScreenPoint at =
      dialog::PlaceNextToOwner(ScreenRectOf(parent->frameGeometry()), window.width(), window.height(), where, room);
  return {at.x, at.y};
}

}  // namespace movra::ui
