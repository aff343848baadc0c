// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialogs' layout comes from the toolkit-free template table, the one
// source of every control's place, ID and order; the Qt window reads the
// same table.
#include "dialog_template.h"

namespace movra::win32 {
namespace layout = movra::dialog;
}  // namespace movra::win32
