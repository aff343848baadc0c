// SPDX-License-Identifier: GPL-3.0-or-later
// What the gauge panel's pictures cost an update with many readings
// counted: the window's thread's CPU for one refresh of the panel (the
// statistics' labels, the histogram's numbers from the gauge's counts, and
// QCustomPlot drawing it offscreen), and for a reading taken (the run
// chart's numbers and its drawing), beside the numbers alone with a panel
// that draws nothing. The polling thread's side: a reading into the gauge
// with its histogram, against gauge_dialog_bench's figure without.
//   QT_QPA_PLATFORM=offscreen gauge_pictures_bench [READINGS] [TAKEN]
//   (100000 readings counted, 1000 taken, by default)
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cpu_time.h"
#include "gauge_dialog.h"
#include "gauge_panel_dlg.h"
#include "gauge_pictures.h"

namespace {

using namespace movra;
using namespace movra::dialog;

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

class NoPanel final : public IGaugePanelView {
 public:
  void Show() override {}
  void Hide() override {}
  std::string GetText(int) override { return {}; }
  void SetText(int, std::string_view) override {}
  void EnableControls(std::span<const int>, bool) override {}
  void AddRow(int, std::span<const std::string>) override {}
  void ClearRows(int) override {}
  std::optional<std::string> AskSaveFileName(std::string_view) override { return std::nullopt; }
  bool CopyText(std::string_view) override { return true; }
  bool Confirm(std::string_view) override { return false; }
  void ShowMessage(std::string_view) override {}
  void ShowHistogram(const gauge::HistogramPicture&) override { ++histograms; }
  void ShowRunChart(const gauge::RunChartPicture&) override { ++runCharts; }
  std::optional<std::string> AskSaveReportName(std::string_view) override { return std::nullopt; }
  int histograms = 0, runCharts = 0;
};

class Tolerance final : public ISettingsStore {
 public:
  explicit Tolerance(const char* text) : m_text(text) {}
  std::optional<std::string> Load(std::string_view) override { return m_text; }
  bool Store(std::string_view, std::string_view) override { return true; }

 private:
  std::string m_text;
};

struct Figures {
  double refresh = 0, take = 0;  // CPU microseconds on the window's thread
  int histograms = 0;
};

// counted readings about 10.012 (sigma 0.012), then `updates` refreshes,
// each after one more reading (so that each histogram differs), and
// `taken` readings taken, all on this thread.
Figures Measure(IGaugePanelView& panel, const char* tolerance, std::size_t counted, int updates, int taken,
                int takes, const std::function<int()>& histograms) {
  NoView view;
  Tolerance settings(tolerance);
  GaugeDialog::Options options;
  options.panel = &panel;
  options.settings = &settings;
  options.engineCurrent = [] { return true; };
  GaugeDialog gauge(view, options);
  if (auto* qt = dynamic_cast<ui::GaugePanelWindow*>(&panel)) qt->SetDialog(&gauge);
  gauge.OnInitDialog();
  gauge.OpenPanel();
  std::mt19937_64 random(31);
  std::normal_distribution<double> around(10.012, 0.012);
  for (std::size_t i = 0; i < counted; ++i) gauge.gauge().AddReading(std::round(around(random) * 1000) / 1000);
  Figures f;
  const int before = histograms();
  f.refresh = NanosecondsEach(static_cast<std::size_t>(updates), [&] {
                for (int i = 0; i < updates; ++i) {
                  gauge.gauge().AddReading(std::round(around(random) * 1000) / 1000);
                  gauge.OnStale(false, {});  // a refresh now, as the next reading after 250 ms makes
                  QCoreApplication::processEvents();
                }
              }) / 1e3;
  f.histograms = histograms() - before;
  ShownReading reading;
  reading.value = 10.012;
  reading.text = "10.012000";
  // Shown just before each take, as the display shows it: a reading older
  // than the stale mark's 600 ms is never taken.
  auto take = [&] {
    reading.time = WallClock::now();
    gauge.OnReading(reading);
    gauge.TakeReading();
  };
  for (int i = 0; i < taken; ++i) take();
  const std::size_t rows = gauge.taken().rows().size();
  f.take = NanosecondsEach(static_cast<std::size_t>(takes), [&] {
             for (int i = 0; i < takes; ++i) {
               take();
               QCoreApplication::processEvents();
             }
           }) / 1e3;
  if (gauge.taken().rows().size() != rows + static_cast<std::size_t>(takes)) std::fputs("a reading not taken\n", stderr);
  gauge.Close();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto counted = static_cast<std::size_t>(argc > 1 ? std::atof(argv[1]) : 100000);
  const int taken = argc > 2 ? std::atoi(argv[2]) : 1000;

  // The polling thread's side: a reading into the gauge, histogram and all.
  {
    gauge::Gauge g;
    g.SetTolerance(*gauge::Tolerance::FromLimits(gauge::Decimal{9970000, 3}, gauge::Decimal{10050000, 3}));
    std::mt19937_64 random(5);
    std::normal_distribution<double> around(10.012, 0.012);
    std::vector<double> values(1 << 12);
    for (double& v : values) v = around(random);
    const std::size_t n = 2000000;
    const double band = NanosecondsEach(n, [&] {
      for (std::size_t i = 0; i < n; ++i) g.AddReading(values[i & (values.size() - 1)]);
    });
    gauge::Gauge free;
    const double data = NanosecondsEach(n, [&] {
      for (std::size_t i = 0; i < n; ++i) free.AddReading(values[i & (values.size() - 1)]);
    });
    std::printf("polling thread, Gauge::AddReading with the histogram: %.0f ns (both limits), %.0f ns (none)\n", band,
                data);
  }

  std::printf("window's thread, %zu readings counted, %d taken:\n", counted, taken);
  for (const char* tolerance : {"nominal=10.000 lower-tol=-0.030 upper-tol=0.050", "lower=9.970"}) {
    NoPanel none;
    // Enough runs for the CPU clock's resolution.
    const Figures numbers = Measure(none, tolerance, counted, 20000, taken, 2000, [&] { return none.histograms; });
    ui::GaugePanelWindow panel({}, nullptr);
    const Figures drawn = Measure(panel, tolerance, counted, 1000, taken, 200, [] { return 0; });
    std::printf("  tolerance %s:\n", tolerance);
    std::printf("    a refresh of the panel: %.0f us CPU, of which the numbers %.1f us (%d of %d histograms new);\n"
                "      four a second: %.2f %% of a core\n",
                drawn.refresh, numbers.refresh, numbers.histograms, 20000, drawn.refresh * 4 / 1e4);
    std::printf("    a reading taken (run chart of %d to %d): %.0f us CPU, of which the numbers %.1f us\n", taken,
                taken + 200, drawn.take, numbers.take);
  }
  return 0;
}
