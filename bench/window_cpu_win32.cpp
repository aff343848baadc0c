// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe under wine, driven from this process as in tests/win32: idle
// before a connect, then polling the simulated sensor (with_com_port, its
// served counts logged to MOVRA_RUN_DIR/served). The CPU is read from
// /proc, wine's programs being Linux processes: movra.exe's own, and the
// wineserver's (its pid given), which carries every message, wait and
// serial call of the program. Used by bench/ui_bench_windows.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "proc_stat_win32.h"
#include "window_driver.h"

namespace {

using namespace movra::bench;
using namespace movra::test;
using namespace std::chrono_literals;

// The Linux process of the movra.exe this program started: named after
// it, in this prefix (wine's loader leaves it a child of init).
std::wstring LinuxPidOf(const wchar_t* name) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix) return {};
  const std::string wanted(name, name + std::wcslen(name)), entry = std::string("WINEPREFIX=") + prefix;
  std::error_code error;
  for (const auto& dir : std::filesystem::directory_iterator(L"Z:\\proc", error)) {
    const std::wstring pid = dir.path().filename().wstring();
    if (pid.empty() || pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    const auto stat = ReadStat(pid);
    if (!stat || stat->name != wanted) continue;
    std::ifstream variables(std::filesystem::path(L"Z:\\proc\\" + pid + L"\\environ"), std::ios::binary);
    for (std::string variable; std::getline(variables, variable, '\0');)
      if (variable == entry) return pid;
  }
  return {};
}

long long Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  long long lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

double Percent(long long ticks, double seconds) { return ticks / kTicksPerSecond / seconds * 100.0; }

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 10, seconds = 30;
  std::wstring server;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    else if (arg == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (arg == "--wineserver-pid") server = std::wstring(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]));
  }
  const char* com = std::getenv("MOVRA_COM");
  const char* runDir = std::getenv("MOVRA_RUN_DIR");
  if (!com || !runDir) {
    std::fputs("run through tests/win32/with_com_port --sim-args \"--log @RUN_DIR@/served\"\n", stderr);
    return 2;
  }
  const std::filesystem::path served(WinePath(runDir) + L"\\served");

  MovraProcess movra(runDir);
  if (!movra.window()) {
    std::fputs("no window of movra.exe\n", stderr);
    return 1;
  }
  const std::wstring pid = LinuxPidOf(L"movra.exe");
  if (pid.empty()) {
    std::fputs("movra.exe's Linux process was not found\n", stderr);
    return 1;
  }
  Sleep(1000);  // the first paint and the start's work

  long long window = Ticks(pid), wineserver = Ticks(server);
  Sleep(static_cast<DWORD>(idleSeconds * 1000));
  std::printf("CPU idle before connecting: %.3f%% of a core (movra.exe), %.3f%% (wineserver)\n",
              Percent(Ticks(pid) - window, idleSeconds), Percent(Ticks(server) - wineserver, idleSeconds));

  const std::wstring port(com, com + std::strlen(com));
  movra.TypeInto(1004, port);
  movra.Click(1003);
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = OwnedBox(movra.window())) != nullptr; }, 15s)) {
    std::fputs("no box after the connect\n", stderr);
    return 1;
  }
  std::printf("the connect says:           %ls\n", BoxText(box).c_str());
  movra.ClickWindow(GetDlgItem(box, IDOK));
  Sleep(1000);  // the chart fills

  const long long readings = Lines(served);
  window = Ticks(pid);
  wineserver = Ticks(server);
  Sleep(static_cast<DWORD>(seconds * 1000));
  const long long windowTicks = Ticks(pid) - window, serverTicks = Ticks(server) - wineserver;
  const long long during = Lines(served) - readings;
  std::printf("CPU while polling:          %.3f%% of a core (movra.exe), %.3f%% (wineserver)\n",
              Percent(windowTicks, seconds), Percent(serverTicks, seconds));
  if (during > 0)
    std::printf("CPU per reading:            %.3f ms (movra.exe), %.3f ms with the wineserver's, over %lld readings "
                "(goal < 0.6 ms)\n",
                windowTicks / kTicksPerSecond * 1000.0 / static_cast<double>(during),
                (windowTicks + serverTicks) / kTicksPerSecond * 1000.0 / static_cast<double>(during), during);
  PostMessageW(movra.window(), WM_CLOSE, 0, 0);
  return movra.Ends(5s) ? 0 : 1;
}
