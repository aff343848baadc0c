// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace movra::ui {

// The serial ports the system knows (ttyUSB0, ttyS0, ...), in plain text
// order, as the port list shows them.
QStringList ListSerialPorts();

// Plain text order: COM1, COM10, COM2.
QStringList SortedPortNames(QStringList names);

}  // namespace movra::ui
