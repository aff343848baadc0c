// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog against a fake view, with a scratch directory for
// kbVal.txt and the records, fast engine pauses, and the sensor: on Linux
// the simulated sensor on a pty, under wine the one with_com_port maps onto
// a COM port (MOVRA_COM).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialog_fake_view.h"
#include "main_dialog.h"

#ifndef _WIN32
#include "simulated_sensor.h"
#endif

namespace movra::dialog::test {

using namespace std::chrono_literals;

class Dialog : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) /
          ("movra-dialog-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    options.listPorts = [this] { return ports; };
    options.engine.settlePause = 0ms;
    options.engine.commandPause = 20ms;
    options.engine.calibrationPath = (dir / "kbVal.txt").string();
    options.engine.recordDirectory = dir.string();
  }
  void TearDown() override {
    dialog.reset();
#ifndef _WIN32
    sensor.reset();
#endif
    std::filesystem::remove_all(dir);
  }
  MainDialog& Open() {
    dialog = std::make_unique<MainDialog>(view, options);
    dialog->OnInitDialog();
    return *dialog;
  }
  // The sensor at address 1, 38400 baud, no parity and two stop bits,
  // serving 12345 counts: on Linux the simulated sensor on a pty, under
  // wine the one with_com_port maps onto a COM port.
  std::string sensorPort() {
#ifdef _WIN32
    const char* port = std::getenv("MOVRA_COM");
    return port ? port : "";
#else
    if (!sensor) {
      sim::SimSettings settings;
      settings.fixedCount = 12345;
      sensor = std::make_unique<sim::SimulatedSensor>(settings);
      if (!sensor->Start()) return {};
    }
    return sensor->portPath();
#endif
  }
  void Click(int id) {
    dialog->OnButton(id);
    ASSERT_TRUE(view.RunUntil([&] { return !dialog->commandRunning(); }));
  }
  void Connect(const std::string& port) {
    view.texts[IDC_COMBO_PORT] = port;
    Click(IDC_BTN_CONNECT);
  }
  bool WaitForReading(const std::string& text) {
    return view.RunUntil([&] { return !view.readings.empty() && view.readings.back().text == text; }, 3s);
  }

  std::filesystem::path dir;
  std::vector<std::string> ports{"ttyUSB0", "COM10", "", "COM2", "COM1"};
  MainDialog::Options options;
  FakeView view;
  std::unique_ptr<MainDialog> dialog;
#ifndef _WIN32
  std::unique_ptr<sim::SimulatedSensor> sensor;
#endif
};

}  // namespace movra::dialog::test
