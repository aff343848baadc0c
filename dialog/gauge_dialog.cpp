// SPDX-License-Identifier: GPL-3.0-or-later
#include "gauge_dialog.h"

#include <charconv>
#include <cmath>

#include "dialog_template.h"
#include "local_time_text.h"
#include "number_text.h"
#include "staleness.h"
#include "summary_text.h"
#include "tolerance_fields.h"

namespace movra::dialog {
namespace {

using gauge::Judgement;
using Steady = std::chrono::steady_clock;

// Keeps the window's side of the gauge: the mark on the display, the panel's fields, statistics
// and pictures, and the list of readings taken. OnReading and OnStale record the latest state,
// then renew the mark and the statistics; the statistics come from m_gauge, which this code reads
// and resets but does not feed. New limits go to both m_tolerance and m_gauge before what depends
// on them is shown again. Refreshes of statistics and pictures are skipped while the panel is
// hidden, and OpenPanel catches up. Once Close has run, readings, keys and buttons have no effect.
constexpr const char* kUndefined = gauge::kUndefinedText;

// ShowFields pairs these with its texts by index, so the order here and there must stay the same.
constexpr int kFieldIds[] = {IDC_GAUGE_NOMINAL, IDC_GAUGE_LOWER_TOL, IDC_GAUGE_UPPER_TOL, IDC_GAUGE_LOWER,
                             IDC_GAUGE_UPPER};
// These need at least one reading in the list: they are enabled by the first one taken and
// disabled by Clear.
constexpr int kListButtons[] = {IDC_GAUGE_SAVE, IDC_GAUGE_COPY, IDC_GAUGE_CLEAR};
constexpr int kPanelKeys[] = {kKeyF2, kKeyF5, kKeyF9};

// "14:03:07" of "2026-12-22T14:03:07.250+08:00".
std::string ClockText(WallClock::time_point when) { return gauge::LocalTimeText(when).substr(11, 8); }

// "taken-2026-12-22-140307.csv": the date and the local time of the save.
std::string SuggestedName(WallClock::time_point now) {
  // Cuts the fields out by position and leaves out the colons between them, which Windows does not
  // allow in file names.
  const std::string t = gauge::LocalTimeText(now);
  return "taken-" + t.substr(0, 10) + "-" + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2) + ".csv";
}

std::string ReadingsText(std::size_t n) { return std::to_string(n) + (n == 1 ? " reading" : " readings"); }

}  // namespace

std::string LimitsText(const gauge::Tolerance& t) { return gauge::DescribeLimits(t); }

std::string JudgementNote(const gauge::Tolerance& t, Judgement judgement) {
  const auto& low = t.lower();
  const auto& high = t.upper();
  switch (judgement) {
    case Judgement::Below:
      return "below lower limit " + (low ? gauge::FormatDecimal(*low) : std::string());
    case Judgement::Above:
      return "above upper limit " + (high ? gauge::FormatDecimal(*high) : std::string());
    case Judgement::Within:
      break;
  }
  // With only a lower limit of 9.970 the note is "within: at or above lower limit 9.970". The last
  // return serves an upper limit alone; its check avoids reading an absent limit.
  if (low && high) return "within " + gauge::FormatDecimal(*low) + " to " + gauge::FormatDecimal(*high);
  if (low) return "within: at or above lower limit " + gauge::FormatDecimal(*low);
  return "within: at or below upper limit " + (high ? gauge::FormatDecimal(*high) : std::string());
}

GaugeDialog::GaugeDialog(IDialogView& view, Options options) : m_view(view), m_options(std::move(options)) {}

Steady::time_point GaugeDialog::SteadyNow() const {
  return m_options.steadyNow ? m_options.steadyNow() : Steady::now();
}

std::span<const int> GaugeDialog::PanelKeys() { return kPanelKeys; }

void GaugeDialog::OnInitDialog() {
  std::string note;
  // Comes before the panel check: the display's mark needs the remembered tolerance even when
  // there is no panel.
  if (m_options.settings) {
    std::string error;
    if (const auto text = m_options.settings->Load(kGaugeToleranceSetting)) {
      if (const auto tolerance = gauge::ToleranceFromText(*text, &error)) {
        m_tolerance = *tolerance;
        m_gauge.SetTolerance(*tolerance);
      }
    } else {
      error = m_options.settings->Unreadable(kGaugeToleranceSetting);
    }
    if (!error.empty()) note = "the remembered tolerance could not be read (" + error + "): none is set";
  }
  if (!m_options.panel) return;
  ShowFields();
  SetLabel(IDC_GAUGE_LIMITS, LimitsText(m_tolerance));
  SetLabel(IDC_GAUGE_TOLERANCE_NOTE, note);
  SetLabel(IDC_GAUGE_LIST_NOTE, "");
  EnableListButtons(false);
  // While the panel is hidden this fills the labels only; the histogram waits for OpenPanel.
  ShowStatistics();
}

void GaugeDialog::OnReading(const ShownReading& reading) {
  if (m_closed) return;
  // Keeps the moment of showing on the steady clock beside the reading's own time, so TakeableNow
  // can measure its age even if the wall clock is changed.
  m_reading = Current{reading.value, reading.time, SteadyNow()};
  m_stale = false;
  UpdateMark();
  RefreshStatistics(false);
}

void GaugeDialog::OnStale(bool stale, WallClock::time_point since) {
  if (m_closed) return;
  // The end of a stale spell changes nothing here; m_stale is cleared by the next OnReading.
  if (stale) {
    m_stale = true;
    m_staleSince = since;
  }
  UpdateMark();
  // The last readings before a stop come to the labels now, not a refresh later.
  RefreshStatistics(true);
}

DisplayMark GaugeDialog::MarkNow() const {
  if (m_stale) return {DisplayJudgement::Stale, "no answer since " + ClockText(m_staleSince)};
  if (!m_reading) return {};
  const auto judgement = m_tolerance.Judge(m_reading->value);
  // Without a judgement the mark is empty, neither within nor outside.
  if (!judgement) return {};
  return {*judgement == Judgement::Within ? DisplayJudgement::Within : DisplayJudgement::Outside,
          JudgementNote(m_tolerance, *judgement)};
}

void GaugeDialog::UpdateMark(bool limitsChanged) {
  // The note's text only when what it says has changed: this runs for
  // every reading shown.
  const std::optional<Judgement> judgement =
      m_stale || !m_reading ? std::nullopt : m_tolerance.Judge(m_reading->value);
  // Readings of 9.980 and then 9.990 that are both within the same limits stop here. New limits
  // must get past this check, because the note quotes them even when the judgement stays the same.
  if (!limitsChanged && m_marked && m_markedStale == m_stale && m_markedJudgement == judgement &&
      (!m_stale || m_markedSince == m_staleSince))
    return;
  m_marked = true;
  m_markedStale = m_stale;
  m_markedJudgement = judgement;
  m_markedSince = m_staleSince;
  DisplayMark mark = MarkNow();
  // Different inputs can still give the same mark: two stale spells that began within the same
  // second have the same note, which shows no fractions.
  if (mark == m_mark) return;
  m_mark = std::move(mark);
  m_view.ShowMark(m_mark);
}

void GaugeDialog::OpenPanel() {
  if (m_closed || !m_options.panel) return;
  // When the panel is already showing, F2 only brings it forward, and text typed but not applied
  // stays in the fields.
  if (!m_panelShown) {
    // Fields typed but never applied are gone: the panel shows what is in force.
    ShowFields();
    // Must be set before the two calls below, which return at once while it is false.
    m_panelShown = true;
    RefreshStatistics(true);
    UpdateRunChart();
  }
  m_options.panel->Show();
}

void GaugeDialog::OnPanelClose() {
  if (m_closed || !m_options.panel) return;
  m_panelShown = false;
  m_options.panel->Hide();
}

void GaugeDialog::Close() {
  if (m_closed) return;
  if (m_options.panel && m_panelShown) m_options.panel->Hide();
  m_panelShown = false;
  m_closed = true;
}

void GaugeDialog::OnPanelButton(int id) {
  if (m_closed) return;
  switch (id) {
    case IDC_GAUGE_APPLY: return Apply();
    case IDC_GAUGE_RESET: return Reset();
    case IDC_GAUGE_TAKE: return TakeReading();
    case IDC_GAUGE_SAVE: return Save();
    case IDC_GAUGE_COPY: return Copy();
    case IDC_GAUGE_CLEAR: return Clear();
    case IDC_GAUGE_REPORT: return SaveReport();
    default: return;
  }
}

// F5 goes through OnPanelButton for its m_closed check; OpenPanel and TakeReading make that check
// themselves.
void GaugeDialog::OnPanelKey(int key) {
  if (key == kKeyF2) OpenPanel();
  else if (key == kKeyF5) OnPanelButton(IDC_GAUGE_RESET);
  else if (key == kKeyF9) TakeReading();
}

bool GaugeDialog::TakeableNow() const {
  if (!m_reading || m_stale) return false;
  // The display keeps its last reading through a connect and through polls
  // without an answer: none of those is current.
  if (SteadyNow() - m_reading->shownAt > kStaleAfter) return false;
  // Without this callback the checks above decide alone.
  return !m_options.engineCurrent || m_options.engineCurrent();
}

void GaugeDialog::TakeReading() {
  if (m_closed) return;
  if (!m_options.panel || !TakeableNow()) {
    m_view.Beep();
    return;
  }
  // Judged with the limits in force at this moment. It works with the panel hidden too: the row
  // joins the list, and the run chart is drawn when the panel opens.
  const gauge::TakenReading row = m_taken.Take(m_reading->time, m_reading->value, m_tolerance.Judge(m_reading->value));
  const auto cells = gauge::CellsOf(row);
  m_options.panel->AddRow(IDC_GAUGE_LIST, cells);
  // Only the step from no rows to one changes the buttons.
  if (m_taken.rows().size() == 1) EnableListButtons(true);
  m_unsaved = true;
  SetLabel(IDC_GAUGE_LIST_NOTE, "");
  m_runChartStale = true;
  UpdateRunChart();
}

void GaugeDialog::Apply() {
  if (!m_options.panel) return;
  IGaugePanelView& panel = *m_options.panel;
  const gauge::ToleranceFields fields{panel.GetText(IDC_GAUGE_NOMINAL), panel.GetText(IDC_GAUGE_LOWER_TOL),
                                      panel.GetText(IDC_GAUGE_UPPER_TOL), panel.GetText(IDC_GAUGE_LOWER),
                                      panel.GetText(IDC_GAUGE_UPPER)};
  gauge::ToleranceProblem problem;
  const auto tolerance = gauge::ToleranceFromFields(fields, &problem);
  // Nothing has changed yet at this point: the old limits stay in force and the typed text stays
  // in the fields to be corrected.
  if (!tolerance) {
    SetLabel(IDC_GAUGE_TOLERANCE_NOTE, problem.message);
    return;
  }
  SetTolerance(*tolerance);
  // Writes the accepted tolerance back, so all five fields agree with what is now in force.
  ShowFields();
  std::string note;
  if (m_options.settings && !m_options.settings->Store(kGaugeToleranceSetting, gauge::ToleranceToText(*tolerance)))
    note = "in force, but not remembered for the next start: the settings could not be written";
  SetLabel(IDC_GAUGE_TOLERANCE_NOTE, note);
}

void GaugeDialog::SetTolerance(const gauge::Tolerance& tolerance) {
  m_tolerance = tolerance;
  // Both copies change before anything is shown, since the mark and the pictures read m_tolerance
  // and the statistics come from m_gauge.
  m_gauge.SetTolerance(tolerance);  // other limits reset the statistics and the hold
  SetLabel(IDC_GAUGE_LIMITS, LimitsText(tolerance));
  UpdateMark(true);
  RefreshStatistics(true);
  m_runChartStale = true;
  UpdateRunChart();
}

void GaugeDialog::ShowFields() {
  if (!m_options.panel) return;
  const gauge::ToleranceFields fields = gauge::FieldsOf(m_tolerance);
  const std::string* texts[] = {&fields.nominal, &fields.lowerTolerance, &fields.upperTolerance, &fields.lower,
                                &fields.upper};
  for (std::size_t i = 0; i < std::size(kFieldIds); ++i) m_options.panel->SetText(kFieldIds[i], *texts[i]);
}

void GaugeDialog::Reset() {
  // Resets the gauge only; the readings taken, their run chart and the limits stay.
  m_gauge.Reset();
  RefreshStatistics(true);
}

void GaugeDialog::Save() {
  if (!m_options.panel) return;
  if (m_taken.rows().empty()) return m_view.Beep();
  const auto path = m_options.panel->AskSaveFileName(SuggestedName(WallClock::now()));
  // m_closed is checked again because the main window can end while the file name is being asked
  // for.
  if (!path || m_closed) return;
  std::string error;
  // On failure m_unsaved stays true, so Clear still asks before the rows are lost.
  if (!gauge::SaveCsv(*path, m_taken.rows(), &error)) {
    SetLabel(IDC_GAUGE_LIST_NOTE, "not saved: " + error);
    if (m_options.message) m_options.message("save failed: " + *path + ": " + error);
    return;
  }
  m_unsaved = false;
  SetLabel(IDC_GAUGE_LIST_NOTE, "saved " + ReadingsText(m_taken.rows().size()) + " to " + *path);
}

void GaugeDialog::Copy() {
  if (!m_options.panel) return;
  if (m_taken.rows().empty()) return m_view.Beep();
  if (!m_options.panel->CopyText(gauge::TabSeparatedText(m_taken.rows()))) {
    SetLabel(IDC_GAUGE_LIST_NOTE, "not copied: another program holds the clipboard");
    return;
  }
  m_unsaved = false;
  SetLabel(IDC_GAUGE_LIST_NOTE, "copied " + ReadingsText(m_taken.rows().size()) + ", with tabs for a spreadsheet");
}

void GaugeDialog::Clear() {
  if (!m_options.panel) return;
  if (m_taken.rows().empty()) return;
  // Asks only when rows would be lost: a list saved or copied since the last reading was taken is
  // cleared at once.
  if (m_unsaved &&
      !m_options.panel->Confirm("Clear " + ReadingsText(m_taken.rows().size()) +
                                "? Some were taken since the last save or copy."))
    return;
  m_taken.Clear();
  m_options.panel->ClearRows(IDC_GAUGE_LIST);
  m_unsaved = false;
  EnableListButtons(false);
  SetLabel(IDC_GAUGE_LIST_NOTE, "");
  // This note may still name a reading that has just been removed.
  SetLabel(IDC_GAUGE_POINT_NOTE, "");
  m_runChartStale = true;
  UpdateRunChart();
}

void GaugeDialog::UpdateRunChart() {
  // While the panel is hidden the flag stays set, so several readings taken meanwhile cost one
  // drawing when it opens.
  if (!m_options.panel || !m_panelShown || !m_runChartStale) return;
  m_runChartStale = false;
  m_runChart = gauge::RunChartOf(m_taken.rows(), m_tolerance);
  m_options.panel->ShowRunChart(m_runChart);
}

void GaugeDialog::OnRunChartPointer(std::optional<double> x) {
  if (m_closed || !m_options.panel) return;
  const auto at = x ? gauge::RunPointAt(m_runChart, *x) : std::nullopt;
  // The chart may be older than the list, so the index is checked against the rows as they are
  // now. An empty x clears the note.
  SetLabel(IDC_GAUGE_POINT_NOTE, at && *at < m_taken.rows().size() ? gauge::RunPointText(m_taken.rows()[*at]) : "");
}

gauge::ReportContent GaugeDialog::ReportNow() {
  gauge::ReportContent r;
  r.made = WallClock::now();
  r.madeBy = m_options.madeBy;
  r.tolerance = m_tolerance;
  // Comes before the histogram picture, because this call also fills the m_histogram that the
  // picture is made from.
  r.summary = m_gauge.Summary(&m_histogram);
  r.histogram = gauge::HistogramPictureOf(m_histogram, r.summary, m_tolerance);
  // Built afresh, as m_runChart may be out of date while the panel is hidden.
  r.runChart = gauge::RunChartOf(m_taken.rows(), m_tolerance);
  r.rows = m_taken.rows();
  return r;
}

// Unlike Save, this works with no readings taken, and it leaves m_unsaved alone, so Clear still
// asks after a report.
void GaugeDialog::SaveReport() {
  if (!m_options.panel) return;
  const auto path = m_options.panel->AskSaveReportName(gauge::SuggestedReportName(WallClock::now()));
  if (!path || m_closed) return;
  std::string error;
  if (!gauge::SaveReport(*path, ReportNow(), &error)) {
    SetLabel(IDC_GAUGE_LIST_NOTE, "report not saved: " + error);
    if (m_options.message) m_options.message("save failed: " + *path + ": " + error);
    return;
  }
  SetLabel(IDC_GAUGE_LIST_NOTE, "report saved to " + *path);
}

void GaugeDialog::RefreshStatistics(bool now) {
  if (!m_options.panel || !m_panelShown) return;
  const auto at = SteadyNow();
  // After a refresh at 0 ms, readings at 100 and 200 ms are skipped and one at 300 ms is shown. A
  // forced refresh starts the interval again too.
  if (!now && at - m_lastRefresh < kRefreshEvery) return;
  m_lastRefresh = at;
  ShowStatistics();
}

void GaugeDialog::ShowStatistics() {
  // One call gives both the summary and the histogram's counts; with two, the polling thread could
  // add a reading in between and the labels and picture would differ.
  const gauge::GaugeSummary s = m_gauge.Summary(&m_histogram);
  SetLabel(IDC_GAUGE_COUNT, std::to_string(s.count));
  SetLabel(IDC_GAUGE_MEAN, gauge::FixedText(s.mean));
  SetLabel(IDC_GAUGE_SIGMA, gauge::SignificantText(s.sigma));
  SetLabel(IDC_GAUGE_MAX, gauge::FixedText(s.max));
  SetLabel(IDC_GAUGE_MIN, gauge::FixedText(s.min));
  SetLabel(IDC_GAUGE_RANGE, gauge::FixedText(s.range));
  SetLabel(IDC_GAUGE_CP, gauge::RatioText(s.cp));
  SetLabel(IDC_GAUGE_CPK, gauge::RatioText(s.cpk));
  // Without the limit on that side nothing can lie beyond it.
  SetLabel(IDC_GAUGE_BELOW, s.lower ? std::to_string(s.below) : kUndefined);
  SetLabel(IDC_GAUGE_ABOVE, s.upper ? std::to_string(s.above) : kUndefined);
  // m_panelShown becomes true only when there is a panel, so past this line the panel pointer can
  // be used.
  if (!m_panelShown) return;
  gauge::HistogramPicture picture = gauge::HistogramPictureOf(m_histogram, s, m_tolerance);
  // The last picture shown is kept while the panel is hidden, so an unchanged one is not sent
  // again on opening.
  if (m_shownHistogram && *m_shownHistogram == picture) return;
  m_shownHistogram = std::move(picture);
  m_options.panel->ShowHistogram(*m_shownHistogram);
}

void GaugeDialog::EnableListButtons(bool enabled) {
  if (m_options.panel) m_options.panel->EnableControls(kListButtons, enabled);
}

// The cache holds only if every text of these labels goes through here. The tolerance fields
// bypass it in ShowFields, because the operator types into them and the cache would not know.
void GaugeDialog::SetLabel(int id, const std::string& text) {
  if (!m_options.panel) return;
  const auto it = m_labels.find(id);
  // A label not set before is written even when the text is empty, so its first contents are
  // defined.
  if (it != m_labels.end() && it->second == text) return;
  m_labels[id] = text;
  m_options.panel->SetText(id, text);
}

}  // namespace movra::dialog
