// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_list.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace movra::ui {

QStringList SortedPortNames(QStringList names) {
  names.removeAll(QString());
  std::sort(names.begin(), names.end());  // by UTF-16 code unit, no natural order
  return names;
}

QStringList ListSerialPorts() {
  QStringList names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names.push_back(info.portName());
  return SortedPortNames(names);
}

}  // namespace movra::ui
