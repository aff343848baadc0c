// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSocketNotifier>

#include "stop_signals.h"

namespace movra::ui {

// Stores the window and leaves m_notifier null.
StopSignals::StopSignals(QWidget* window) : m_window(window) {}
// unique_ptr's deleter needs QSocketNotifier complete here.
StopSignals::~StopSignals() = default;
void StopSignals::Close() {}

}  // namespace movra::ui
