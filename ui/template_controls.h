// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QTreeWidget>
#include <QWidget>

#include <map>
#include <span>

#include "dialog_template.h"
#include "dialog_units.h"

namespace movra::ui {

// A control made from its template row: named and numbered as the row
// says, at its place, kept under its ID (none for -1), and next in the tab
// order when it takes the focus (a label never does).
void AddTemplateControl(QWidget* w, const dialog::ControlSpec& c, const QRect& at, std::map<int, QWidget*>& controls,
                        QWidget*& previous);

// A report list's columns from their table, widths in dialog units; rows
// of one height, no tree, the last column taking what is left.
void SetListColumns(QTreeWidget* list, std::span<const dialog::ListColumn> columns, const DialogUnits& units);

}  // namespace movra::ui
