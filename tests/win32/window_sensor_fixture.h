// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// movra.exe (window_driver.h) and the simulated sensor behind a COM port of
// the test's own (with_com_port, serving count 12345).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "window_driver.h"

namespace movra::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Template 102's control IDs.
constexpr int kInterval = 1000, kValue = 1002, kConnect = 1003, kPort = 1004, kBaud = 1006, kParity = 1007,
              kZero = 1008, kNewBaud = 1009, kDecimal = 1010, kRecord = 1017, kAddress = 1018, kNewParity = 1019,
              kNewAddress = 1020, kChangeParity = 1021, kChangeAddress = 1022, kChangeBaud = 1023;
// What a command disables: all that starts one or that one reads.
constexpr int kCommandControls[] = {kPort,   kBaud,    kParity, kAddress,    kNewBaud,      kNewParity,    kNewAddress,
                                    kDecimal, kRecord, kConnect, kZero,   kChangeBaud, kChangeParity, kChangeAddress};

inline std::wstring FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::wstring(value, value + std::strlen(value)) : std::wstring();
}

inline long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Polls what every millisecond until it holds, for at most limit: when it
// first held, or nothing.
template <typename What>
std::optional<Clock::time_point> FirstTime(What what, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const auto now = Clock::now();
    if (what()) return now;
    if (now >= end) return std::nullopt;
    Sleep(1);
  }
}

class WindowWithSensor : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(port.empty()) << "run through with_com_port";
    ASSERT_NE(movra.window(), nullptr) << "no window of movra.exe";
    // Wine cascades each new window of a wineserver a step further, so where
    // the window lands depends on what that server showed before. At the
    // work area's left, a panel opened beside it never covers its fields.
    RECT room{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &room, 0));
    ASSERT_TRUE(SetWindowPos(movra.window(), nullptr, room.left, room.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  }
  void TearDown() override {
    if (m_sensorStopped) Signal("CONT");
  }

  // The sensor's process, movra-sim (a Linux program), stopped or let go on
  // (SIGSTOP, SIGCONT): wine runs a Linux program named by its Z: path.
  // Returns once the process is in that state.
  void Signal(const char* name) {
    const std::wstring pid = FromEnvironment("MOVRA_SIM_PID");
    ASSERT_FALSE(pid.empty());
    std::wstring command = L"Z:\\bin\\kill -" + std::wstring(name, name + std::strlen(name)) + L" " + pid;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    const bool stop = std::strcmp(name, "STOP") == 0;
    m_sensorStopped = stop;
    ASSERT_TRUE(WaitFor([&] { return (SensorState(pid) == 'T') == stop; }, 5s)) << name;
  }
  // The process's state letter from /proc (T: stopped).
  static char SensorState(const std::wstring& pid) {
    std::ifstream stat(std::filesystem::path(L"Z:\\proc\\" + pid + L"\\stat"));
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : '?';
  }

  HWND control(int id) const { return movra.control(id); }
  std::wstring reading() const { return Text(control(kValue)); }
  // The display's tooltip: "no answer since HH:mm:ss" while stale, else
  // empty. Its tool is the display's rectangle of the dialog, tool 1.
  std::wstring tooltip() const {
    const HWND tip = movra.Tooltip();
    return tip ? movra.ToolText(tip, movra.window(), 1) : L"(no tooltip)";
  }
  // From a command's start until its results are shown: its controls are off.
  bool commandRunning() const {
    return std::any_of(std::begin(kCommandControls), std::end(kCommandControls),
                       [&](int id) { return !IsWindowEnabled(control(id)); });
  }
  // Once the window has disabled all of them (one after the other).
  bool allCommandControlsOff() const {
    return std::all_of(std::begin(kCommandControls), std::end(kCommandControls),
                       [&](int id) { return !IsWindowEnabled(control(id)); });
  }

  // Types the port, clicks 连接, clicks the "connect success" box's OK and
  // waits for the first reading.
  void Connect() {
    ASSERT_TRUE(movra.TypeInto(kPort, port));
    movra.Click(kConnect);
    ASSERT_TRUE(CloseBox(L"connect success"));
    ASSERT_TRUE(WaitFor([&] { return !commandRunning(); }));
    ASSERT_TRUE(WaitFor([&] { return reading() == L"12.345000"; }, 5s))
        << "shown: " << testing::PrintToString(reading());
  }
  // The box that opens over the window, its text checked and its OK
  // clicked; true once it is gone.
  bool CloseBox(const std::wstring& text) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = OwnedBox(movra.window())) != nullptr; }, 15s)) {
      ADD_FAILURE() << "no box";
      return false;
    }
    EXPECT_EQ(BoxText(box), text);
    movra.ClickWindow(GetDlgItem(box, IDOK));
    return WaitFor([&] { return !IsWindow(box); }, 5s);
  }
  // A command's button, clicked; returns once the command is over.
  void Command(int id) {
    movra.Click(id);
    EXPECT_TRUE(WaitFor([&] { return allCommandControlsOff(); }, 5s)) << "the command started";
    EXPECT_TRUE(WaitFor([&] { return !commandRunning(); }, 15s));
  }

  const std::wstring port = FromEnvironment("MOVRA_COM");
  const char* runDir = std::getenv("MOVRA_RUN_DIR");  // movra.exe's working directory: its records
  MovraProcess movra{runDir};

 private:
  bool m_sensorStopped = false;
};

}  // namespace movra::test
