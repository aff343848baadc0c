// SPDX-License-Identifier: GPL-3.0-or-later
// The window's port list (QSerialPortInfo) for movra-cli, as a module it
// loads for `movra-cli ports` alone: reading and recording then start
// without loading Qt, some 5 ms of CPU a start.
#include <cstdlib>
#include <cstring>
#include <string>

#include "port_list.h"

// The names in the window's order, one per line, UTF-8; free() the result.
extern "C" __attribute__((visibility("default"))) char* movra_port_names() {
  std::string all;
  for (const QString& name : movra::ui::ListSerialPorts()) {
    all += name.toStdString();
    all += '\n';
  }
  return strdup(all.c_str());
}
