// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "dialog_view.h"
#include "gauge.h"
#include "gauge_panel_view.h"
#include "report.h"
#include "settings_store.h"
#include "taken_readings.h"

namespace movra::dialog {

// The gauge in the window, once for every front end: the display's
// judgement (its colour and note), the gauge panel (the tolerance's fields
// and the limits they give, max/min/range and the statistics, the reset),
// readings taken into the panel's list (F9, the take button) with their CSV
// file and clipboard text, the tolerance remembered between runs, the
// panel's two pictures (gauge/pictures.h: the histogram of the readings
// since the reset, the run chart of those taken) and the report (保存报告...).
//
// What resets the statistics and the hold: the reset (button, F5) and a
// tolerance with other limits (Gauge::SetTolerance). A connect, a reopened
// port and a stale spell do not: the gauge lives as long as the window.
//
// The gauge itself is fed on the polling thread (ReadingRelay), every
// reading the display shows, none lost while the window falls behind; all
// else here runs on the window's thread, called by MainDialog and by the
// panel's view.
class GaugeDialog {
 public:
  struct Options {
    IGaugePanelView* panel = nullptr;    // none: no panel, and F9 only beeps
    ISettingsStore* settings = nullptr;  // none: the tolerance is not kept
    // A message box over the panel, through the main dialog's queue: a
    // save that failed.
    std::function<void(const std::string& text)> message;
    // Whether the engine's last reading is still current (not stale) now:
    // the stale mark's news may still be on its way to the window.
    std::function<bool()> engineCurrent;
    // The report's line of what made it ("Movra 1.0").
    std::string madeBy = "Movra";
    // The monotonic clock of the refresh pace and the stale rule; none:
    // the system's. A test's own moves only when the test says.
    std::function<std::chrono::steady_clock::time_point()> steadyNow;
  };

  GaugeDialog(IDialogView& view, Options options);
  GaugeDialog(const GaugeDialog&) = delete;
  GaugeDialog& operator=(const GaugeDialog&) = delete;

  // The polling thread's side: the relay adds every reading here.
  gauge::Gauge& gauge() { return m_gauge; }
  const gauge::Tolerance& tolerance() const { return m_tolerance; }
  const gauge::TakenReadings& taken() const { return m_taken; }
  const DisplayMark& mark() const { return m_mark; }

  // The main window's start-up: the remembered tolerance, the panel's
  // first contents. A remembered text that cannot be read gives no
  // tolerance, and the panel says why.
  void OnInitDialog();
  // The reading the display has just shown, and the engine's stale state.
  // Only a reading ends the stale mark: a connect ends the engine's stale
  // state before its first reading, while the display still shows the last
  // one of before (a record writes -999.000000 meanwhile).
  void OnReading(const ShownReading& reading);
  void OnStale(bool stale, WallClock::time_point since);

  // F2 and the menu item: shows the panel, or brings it to the front.
  void OpenPanel();
  // F9 in either window and the take button: the current reading into the
  // list, judged against the tolerance in force. Without one (none yet, or
  // stale) nothing is taken, and the window beeps.
  void TakeReading();

  // What the panel's view reports.
  void OnPanelButton(int id);
  void OnPanelKey(int key);
  void OnPanelClose();
  // The pointer over the run chart at x in chart units, or nullopt when it
  // left: the status line names the taken reading under it.
  void OnRunChartPointer(std::optional<double> x);
  // The keys the panel takes wherever its focus is: F2, F5, F9.
  static std::span<const int> PanelKeys();

  // The main window ends: the panel hides and nothing is shown any more.
  void Close();

  // Statistics labels are set at most this often while readings come.
  static constexpr std::chrono::milliseconds kRefreshEvery{250};

 private:
  struct Current {
    double value = 0;
    WallClock::time_point time;  // the reading's own
    std::chrono::steady_clock::time_point shownAt;
  };

  bool TakeableNow() const;
  DisplayMark MarkNow() const;
  void UpdateMark(bool limitsChanged = false);
  void Apply();
  void SetTolerance(const gauge::Tolerance& tolerance);
  void ShowFields();
  void Reset();
  void Save();
  void Copy();
  void Clear();
  void SaveReport();
  gauge::ReportContent ReportNow();
  // The run chart, when it shows and its readings or limits changed.
  void UpdateRunChart();
  // While the panel shows: at once, or when kRefreshEvery has passed.
  void RefreshStatistics(bool now);
  void ShowStatistics();
  void EnableListButtons(bool enabled);
  // A label's text, set only when it differs from what it shows.
  void SetLabel(int id, const std::string& text);

  IDialogView& m_view;
  Options m_options;
  gauge::Gauge m_gauge;
  gauge::Tolerance m_tolerance;  // the gauge's, as the window's thread set it
  gauge::TakenReadings m_taken;
  bool m_unsaved = false;  // rows taken since the last save or copy
  std::optional<Current> m_reading;
  bool m_stale = false;
  WallClock::time_point m_staleSince{};
  DisplayMark m_mark;
  // What m_mark was made of, so that a reading alike in all of it costs no
  // note's text.
  bool m_marked = false;
  bool m_markedStale = false;
  std::optional<gauge::Judgement> m_markedJudgement;
  WallClock::time_point m_markedSince{};
  bool m_panelShown = false;
  bool m_closed = false;
  std::chrono::steady_clock::time_point m_lastRefresh{};
  std::chrono::steady_clock::time_point SteadyNow() const;
  std::map<int, std::string> m_labels;  // what each label shows
  // The histogram's counts copied from the gauge, and the pictures shown.
  gauge::ReadingHistogram m_histogram;
  std::optional<gauge::HistogramPicture> m_shownHistogram;
  gauge::RunChartPicture m_runChart;
  bool m_runChartStale = true;  // taken readings or limits changed since it was shown
};

// The limits as the panel's label shows them: "limits 9.970 to 10.050",
// "lower limit 9.970, no upper limit", "no limit: nothing is judged".
std::string LimitsText(const gauge::Tolerance& tolerance);
// The display's note for a judgement: "within 9.970 to 10.050", "below
// lower limit 9.970", "above upper limit 10.050".
std::string JudgementNote(const gauge::Tolerance& tolerance, gauge::Judgement judgement);

}  // namespace movra::dialog
