// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 gauge panel's pictures under wine, as gauge_pictures_bench
// measures the Qt panel: the window's thread's CPU for a refresh of the
// shown panel with 100 000 readings counted (the statistics' labels, the
// histogram's numbers, GDI drawing it and putting it up), and for a
// reading taken (the list's row and the run chart). The thread's own CPU
// (GetThreadTimes); the wineserver's share of the window's calls is not in
// it (bench/ui_bench_windows reads that from /proc for the whole program).
//   gauge_pictures_bench.exe [READINGS] [TAKEN]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "gauge_dialog.h"
#include "gauge_panel_dlg.h"

namespace {

using namespace movra;
using namespace movra::dialog;

double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class NoView final : public IDialogView {
 public:
  std::string GetText(int) override { return {}; }
  void SetText(int, std::string_view) override {}
  void SetItems(int, std::span<const std::string>, int) override {}
  std::vector<std::string> GetItems(int) override { return {}; }
  void SetSelection(int, int) override {}
  int FocusedControl() override { return -1; }
  void FocusControl(int) override {}
  void EnableControls(std::span<const int>, bool) override {}
  void SetReadOnly(std::span<const int>, bool) override {}
  void SetWaitCursor(bool) override {}
  void ShowMessage(std::string_view) override {}
  void ShowAbout() override {}
  void ShowReading(const ShownReading&) override {}
  void ShowMark(const DisplayMark&) override {}
  void Beep() override {}
  void Post(std::function<void()>) override {}
  void End(int) override {}
};

class Tolerance final : public ISettingsStore {
 public:
  explicit Tolerance(const char* text) : m_text(text) {}
  std::optional<std::string> Load(std::string_view) override { return m_text; }
  bool Store(std::string_view, std::string_view) override { return true; }

 private:
  std::string m_text;
};

}  // namespace

int main(int argc, char** argv) {
  const auto counted = static_cast<std::size_t>(argc > 1 ? std::atof(argv[1]) : 100000);
  const int taken = argc > 2 ? std::atoi(argv[2]) : 1000;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, instance,
                                     nullptr);
  std::printf("window's thread under wine, %zu readings counted, %d taken:\n", counted, taken);
  for (const char* tolerance : {"nominal=10.000 lower-tol=-0.030 upper-tol=0.050", "lower=9.970"}) {
    win32::GaugePanelWindow panel(instance);
    if (!panel.Create(owner)) return 1;
    NoView view;
    Tolerance settings(tolerance);
    GaugeDialog::Options options;
    options.panel = &panel;
    options.settings = &settings;
    options.engineCurrent = [] { return true; };
    GaugeDialog gauge(view, options);
    panel.SetDialog(&gauge);
    gauge.OnInitDialog();
    gauge.OpenPanel();
    Pump();
    std::mt19937_64 random(31);
    std::normal_distribution<double> around(10.012, 0.012);
    for (std::size_t i = 0; i < counted; ++i) gauge.gauge().AddReading(std::round(around(random) * 1000) / 1000);
    const int updates = 500;
    double start = ThreadSeconds();
    for (int i = 0; i < updates; ++i) {
      gauge.gauge().AddReading(std::round(around(random) * 1000) / 1000);
      gauge.OnStale(false, {});  // a refresh now, as the next reading after 250 ms makes
      Pump();
    }
    const double refresh = (ThreadSeconds() - start) / updates * 1e6;
    ShownReading reading;
    reading.value = 10.012;
    reading.text = "10.012000";
    auto take = [&] {
      reading.time = WallClock::now();
      gauge.OnReading(reading);
      gauge.TakeReading();
      Pump();
    };
    for (int i = 0; i < taken; ++i) take();
    const int takes = 100;
    start = ThreadSeconds();
    for (int i = 0; i < takes; ++i) take();
    const double take1 = (ThreadSeconds() - start) / takes * 1e6;
    std::printf("  tolerance %s:\n    a refresh of the panel: %.0f us CPU (four a second: %.2f %% of a core)\n"
                "    a reading taken (run chart of %d to %d): %.0f us CPU\n",
                tolerance, refresh, refresh * 4 / 1e4, taken, taken + takes, take1);
    gauge.Close();
    panel.SetDialog(nullptr);
  }
  DestroyWindow(owner);
  return 0;
}
