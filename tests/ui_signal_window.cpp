// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the program has it, connected to the sensor on argv[1] and
// recording into the folder argv[2], with its stop signals as the program
// sets them up; says "recording" on standard output when it is. For
// ui_stop_signals_test, which sends it the signals.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "dialog_template.h"
#include "movra_app.h"
#include "movra_dlg.h"
#include "stop_signals.h"

int main(int argc, char** argv) {
  using namespace movra::ui;
  if (argc != 3) return 2;
  const QString port = QString::fromLocal8Bit(argv[1]);
  const std::string dir = argv[2];
  MovraApp app(argc, argv);
  MovraWindow::Options options;
  options.listPorts = [] { return QStringList{}; };
  options.engine.settlePause = std::chrono::milliseconds(0);
  options.engine.calibrationPath = dir + "/kbVal.txt";
  options.engine.recordDirectory = dir;
  options.showMessage = [](QWidget*, const QString&) {};  // no box waits for a click
  MovraWindow dlg(options);
  dlg.show();
  qobject_cast<QComboBox*>(dlg.control(IDC_COMBO_PORT))->setEditText(port);
  qobject_cast<QPushButton*>(dlg.control(IDC_BTN_CONNECT))->click();
  if (!QTest::qWaitFor([&] { return !dlg.commandRunning(); }, 10000) || !dlg.engine().linkReady()) return 3;
  qobject_cast<QPushButton*>(dlg.control(IDC_BTN_RECORD))->click();
  if (!dlg.engine().recording()) return 4;
  const StopSignals stop(&dlg);
  std::puts("recording");
  std::fflush(stdout);
  dlg.exec();
  return 0;
}
