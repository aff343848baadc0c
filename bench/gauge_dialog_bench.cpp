// SPDX-License-Identifier: GPL-3.0-or-later
// What the gauge in the window costs a reading, beside the rules themselves
// (gauge_bench): on the polling thread the relay's feed of the gauge, with
// and without it; on the window's thread GaugeDialog::OnReading, which
// judges the shown reading for the display's colour and sets the panel's
// statistics at most four times a second. Views that draw nothing, so the
// dialog layer's own CPU time is what is counted.
//   gauge_dialog_bench [MILLIONS]   readings, in millions (default 2)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "cpu_time.h"
#include "gauge_dialog.h"
#include "number_text.h"
#include "reading_relay.h"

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
  void ShowMark(const DisplayMark&) override { ++marks; }
  void Beep() override {}
  // The relay's one call per burst is dropped: only the worker's side counts.
  void Post(std::function<void()>) override {}
  void End(int) override {}
  std::uint64_t marks = 0;
};

class NoPanel final : public IGaugePanelView {
 public:
  void Show() override {}
  void Hide() override {}
  std::string GetText(int) override { return {}; }
  void SetText(int, std::string_view) override { ++texts; }
  void EnableControls(std::span<const int>, bool) override {}
  void AddRow(int, std::span<const std::string>) override {}
  void ClearRows(int) override {}
  void ShowMessage(std::string_view) override {}
  std::optional<std::string> AskSaveFileName(std::string_view) override { return std::nullopt; }
  bool CopyText(std::string_view) override { return true; }
  bool Confirm(std::string_view) override { return false; }
  void ShowHistogram(const gauge::HistogramPicture&) override {}
  void ShowRunChart(const gauge::RunChartPicture&) override {}
  std::optional<std::string> AskSaveReportName(std::string_view) override { return std::nullopt; }
  std::uint64_t texts = 0;
};

class Tolerance final : public ISettingsStore {
 public:
  std::optional<std::string> Load(std::string_view) override {
    return std::string("nominal=10.000 lower-tol=-0.030 upper-tol=0.050");
  }
  bool Store(std::string_view, std::string_view) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 2;
  const auto n = static_cast<std::size_t>(millions * 1e6);
  if (n < 1000) return 2;
  // Readings at 0.001 with their display texts, as the engine hands them
  // on: all within 9.970..10.050 (the judgement steady, as on a good part),
  // or about a third outside in no order (the display's mark changing at
  // nearly every other reading: the worst case).
  std::mt19937_64 random(17);
  auto readings = [&](int low, int high) {
    std::uniform_int_distribution<int> count(low, high);
    std::vector<ShownReading> shown(1 << 12);
    for (ShownReading& r : shown) {
      r.value = count(random) * 0.001;
      r.text = FormatFixed(r.value);
      r.time = WallClock::now();
    }
    return shown;
  };
  const std::vector<ShownReading> within = readings(9975, 10045), wandering = readings(9940, 10080);
  std::vector<ReadingEvent> events;
  for (const ShownReading& r : within) events.push_back(ReadingEvent{r.value, r.text, r.time});
  const History history{};

  NoView view;
  NoPanel panel;
  Tolerance settings;
  GaugeDialog::Options options;
  options.panel = &panel;
  options.settings = &settings;
  options.engineCurrent = [] { return true; };
  GaugeDialog gauge(view, options);
  gauge.OnInitDialog();
  gauge.OpenPanel();

  ReadingRelay plain(view, {});
  ReadingRelay feeding(view, {}, &gauge.gauge());
  const std::size_t mask = events.size() - 1;
  const double relay = NanosecondsEach(n, [&] {
    for (std::size_t i = 0; i < n; ++i) plain.OnReading(events[i & mask], history);
  });
  const double relayWithGauge = NanosecondsEach(n, [&] {
    for (std::size_t i = 0; i < n; ++i) feeding.OnReading(events[i & mask], history);
  });
  auto window = [&](const std::vector<ShownReading>& shown) {
    const std::uint64_t marks = view.marks;
    const double ns = NanosecondsEach(n, [&] {
      for (std::size_t i = 0; i < n; ++i) gauge.OnReading(shown[i & mask]);
    });
    return std::pair{ns, view.marks - marks};
  };
  const auto [steady, steadyMarks] = window(within);
  const auto [changing, changingMarks] = window(wandering);

  std::printf("readings:                                     %zu\n", n);
  std::printf("polling thread, the relay without the gauge:  %.0f ns CPU a reading\n", relay);
  std::printf("polling thread, the relay feeding the gauge:  %.0f ns (the gauge: %.0f ns)\n", relayWithGauge,
              relayWithGauge - relay);
  std::printf("window's thread, GaugeDialog::OnReading, the panel open, a tolerance set:\n");
  std::printf("  all within:                                 %.0f ns (%llu marks shown)\n", steady,
              static_cast<unsigned long long>(steadyMarks));
  std::printf("  a third outside, in no order:               %.0f ns (%llu marks shown)\n", changing,
              static_cast<unsigned long long>(changingMarks));
  std::printf("  (%llu label texts set in all)\n", static_cast<unsigned long long>(panel.texts));
  return 0;
}
