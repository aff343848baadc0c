// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge in the window against a fake view and a fake panel, on Linux
// and under wine: the display's judgement and its stale mark, the panel's
// tolerance and statistics, readings taken on F9 with their CSV file and
// clipboard text, the tolerance kept between runs; then through the main
// dialog, with the sensor.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "dialog_fixture.h"
#include "gauge_dialog.h"
#include "local_time_text.h"
#include "number_text.h"

namespace movra::dialog {
namespace {

using namespace std::chrono_literals;
using test::FakePanel;
using test::FakeSettings;
using test::FakeView;
using J = DisplayJudgement;
using Row = std::vector<std::string>;

// "14:03:07": the moment on the local clock, by the C library.
std::string ClockOf(WallClock::time_point t) {
  const std::time_t seconds = WallClock::to_time_t(t);
  std::tm local{};
#ifdef _WIN32
  // Windows takes the result first and the time second, the reverse of localtime_r below. Both
  // fill the caller's own tm, so no static buffer is shared with code that converts times
  // elsewhere.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // Eight characters and the terminating zero have to fit, since strftime leaves the buffer's
  // content unspecified when the text is too long for it.
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Splits at CR LF and checks that the text ends with one. After the loop, at stands just past the
// last separator: for "a\r\nb" that is 3 while the size is 4, so the check fails and "b" is not
// returned. An empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "a line without its CR LF";
  return lines;
}

std::vector<std::string> Cells(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, separator);) cells.push_back(cell);
  // getline reports no empty cell after a closing separator, so one is added here: "a,b," gives
  // three cells and not two. Quotes mean nothing to this split, so it suits lines whose cells hold
  // no separator themselves.
  if (!line.empty() && line.back() == separator) cells.emplace_back();
  return cells;
}

// Closed again before it returns: Windows removes no file that is open.
std::string Slurp(const std::string& path) {
  // Binary mode keeps CR LF as it stands in the file; in text mode Windows would turn it into a
  // lone LF and Lines() would find no separator. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a test types into the panel's five tolerance fields. A field left out of the initializer is
// an empty text and not "unchanged", so Apply({.upper = "10.040"}) also removes a lower limit that
// was in force.
struct Fields {
  const char* nominal = "";
  const char* lowerTol = "";
  const char* upperTol = "";
  const char* lower = "";
  const char* upper = "";
};

// Holds one gauge dialog with its fake surroundings. The fakes belong to the fixture and outlive
// the dialog, so a test can call Open() again to play the next program start with the settings the
// last one left.
class WindowGauge : public testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count in the name keeps runs from meeting the files of an earlier one,
    // which matters where a test checks that a file does not exist.
    dir = std::filesystem::path(testing::TempDir()) /
          ("movra-gauge-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The dialog goes before its folder, so that nothing it might still hold stands in the way of
    // the removal.
    gauge.reset();
    std::filesystem::remove_all(dir);
  }
  // Builds a new dialog as a program start would. The view's marks are cleared first, so
  // view.marks holds what this dialog draws; settings, boxes, beeps and the panel's clock carry
  // over from before. The tolerance has to be in settings before this call.
  GaugeDialog& Open(bool withPanel = true) {
    GaugeDialog::Options o;
    o.panel = withPanel ? &panel : nullptr;
    o.settings = &settings;
    o.message = [this](const std::string& text) { boxes.push_back(text); };
    // This callback and the clock below read the fixture's members at the moment they are called,
    // so a test can change engineCurrent or steadyNow after Open() and the dialog meets the new
    // value at its next question.
    o.engineCurrent = [this] { return engineCurrent; };
    o.steadyNow = [this] { return steadyNow; };
    view.mark = {};
    view.marks.clear();
    gauge = std::make_unique<GaugeDialog>(view, std::move(o));
    gauge->OnInitDialog();
    return *gauge;
  }
  // A reading as the relay brings it: into the gauge on the polling
  // thread's side, then shown.
  void Show(double value, WallClock::time_point time = WallClock::now()) {
    // The value goes into the gauge first because OnReading may refresh the panel from the gauge's
    // statistics. The other way round, a refresh would lag by one reading, and the counts the
    // tests expect straight after Show() would be one short.
    gauge->gauge().AddReading(value);
    ShownReading reading;
    reading.text = FormatFixed(value);
    reading.value = value;
    reading.time = time;
    gauge->OnReading(reading);
  }
  // Overwrites the five fields before pressing the button, so the outcome depends on f alone and
  // not on what an earlier Apply or the dialog itself left in them.
  void Apply(const Fields& f) {
    panel.texts[IDC_GAUGE_NOMINAL] = f.nominal;
    panel.texts[IDC_GAUGE_LOWER_TOL] = f.lowerTol;
    panel.texts[IDC_GAUGE_UPPER_TOL] = f.upperTol;
    panel.texts[IDC_GAUGE_LOWER] = f.lower;
    panel.texts[IDC_GAUGE_UPPER] = f.upper;
    gauge->OnPanelButton(IDC_GAUGE_APPLY);
  }
  Row fields() {
    return {panel.texts[IDC_GAUGE_NOMINAL], panel.texts[IDC_GAUGE_LOWER_TOL], panel.texts[IDC_GAUGE_UPPER_TOL],
            panel.texts[IDC_GAUGE_LOWER], panel.texts[IDC_GAUGE_UPPER]};
  }
  std::string stored() { return settings.values[kGaugeToleranceSetting]; }

  std::filesystem::path dir;
  FakeView view;
  FakePanel panel;
  FakeSettings settings;
  std::vector<std::string> boxes;
  bool engineCurrent = true;
  // The panel's clock: it moves only when a test moves it.
  std::chrono::steady_clock::time_point steadyNow = std::chrono::steady_clock::now();
  std::unique_ptr<GaugeDialog> gauge;
};

TEST_F(WindowGauge, TheDisplaysColourAndNoteJudgeEachShownReading) {
  struct Case {
    const char* tolerance;  // as remembered
    double reading;
    J judgement;
    const char* note;
  };
  const char* kBoth = "lower=9.970 upper=10.050";
  // The limits come from the nominal plus the tolerances: 10.000 - 0.030 = 9.970 and 10.000 +
  // 0.050 = 10.050. With 20.000 and -0.020/-0.007 both lie below the nominal, 19.980 and 19.993,
  // so a reading of exactly 20.0 is outside. The judgement follows the six decimals on display:
  // 10.0500004 shows as 10.050000 and is within, 10.050001 is above.
  for (const Case& c : {
           Case{"", 10.012, J::None, ""},
           Case{"nominal=10.000", 10.012, J::None, ""},  // a nominal alone judges nothing
           Case{kBoth, 10.012, J::Within, "within 9.970 to 10.050"},
           Case{kBoth, 10.05, J::Within, "within 9.970 to 10.050"},  // a limit itself is within
           Case{kBoth, 10.0500004, J::Within, "within 9.970 to 10.050"},  // shown as 10.050000
           Case{kBoth, 10.050001, J::Outside, "above upper limit 10.050"},
           Case{kBoth, 9.97, J::Within, "within 9.970 to 10.050"},
           Case{kBoth, 9.969999, J::Outside, "below lower limit 9.970"},
           Case{"nominal=10.000 lower-tol=-0.030 upper-tol=0.050", 10.0505, J::Outside, "above upper limit 10.050"},
           Case{"nominal=20.000 lower-tol=-0.020 upper-tol=-0.007", 20.0, J::Outside, "above upper limit 19.993"},
           Case{"lower=9.970", 1000.0, J::Within, "within: at or above lower limit 9.970"},
           Case{"lower=9.970", -3.0, J::Outside, "below lower limit 9.970"},
           Case{"upper=10.05", 10.06, J::Outside, "above upper limit 10.05"},
           Case{"upper=10.05", -40.0, J::Within, "within: at or below upper limit 10.05"},
       }) {
    // The setting is written before Open() because a remembered tolerance is taken up when the
    // dialog starts; a change afterwards would not reach the one already open.
    settings.values[kGaugeToleranceSetting] = c.tolerance;
    Open();
    Show(c.reading);
    EXPECT_EQ(view.mark.judgement, c.judgement) << c.tolerance << ", " << c.reading;
    EXPECT_EQ(view.mark.note, c.note) << c.tolerance << ", " << c.reading;
  }
}

TEST_F(WindowGauge, AStaleReadingIsGreyWithItsTimeNeverAJudgementAndOnlyAReadingEndsIt) {
  settings.values[kGaugeToleranceSetting] = "lower=9.970 upper=10.050";
  Open();
  Show(10.2);
  // Five seconds back, so that the note can match only if it prints the moment handed in and not
  // the time at which the mark was drawn.
  const auto since = WallClock::now() - 5s;
  gauge->OnStale(true, since);
  EXPECT_EQ(view.mark, (DisplayMark{J::Stale, "no answer since " + ClockOf(since)}));
  // A connect ends the engine's stale state before its first reading; the
  // display still shows the reading of before.
  gauge->OnStale(false, WallClock::now());
  EXPECT_EQ(view.mark.judgement, J::Stale);
  Show(10.0);
  Show(10.01);  // the same judgement: nothing to draw again
  EXPECT_EQ(view.mark, (DisplayMark{J::Within, "within 9.970 to 10.050"}));
  std::vector<J> judgements;
  for (const DisplayMark& m : view.marks) judgements.push_back(m.judgement);
  // Five calls gave three marks. The 10.2 above the limit drew Outside and the silence drew Stale;
  // the end of the engine's stale state drew nothing, 10.0 drew Within, and 10.01 left that mark
  // as it was.
  EXPECT_EQ(judgements, (std::vector<J>{J::Outside, J::Stale, J::Within}));

  // Without a tolerance, and before any reading (a connect without an
  // answer), the mark is the same.
  settings.values[kGaugeToleranceSetting] = "";
  Open();
  gauge->OnStale(true, since);
  EXPECT_EQ(view.mark, (DisplayMark{J::Stale, "no answer since " + ClockOf(since)}));
}

TEST_F(WindowGauge, AToleranceAppliedInThePanelJudgesTheShownReadingAtOnceAndIsRemembered) {
  Open();
  Show(10.06);
  EXPECT_EQ(view.mark.judgement, J::None);
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "no limit: nothing is judged");
  // The leading space and the plus sign are accepted on input and gone from the fields and the
  // setting afterwards, while the trailing zeros stay as typed. No Show() follows: the 10.06
  // already on display is judged against 10.000 + 0.050 = 10.050.
  Apply({.nominal = " 10.000", .lowerTol = "-0.030", .upperTol = "+0.050"});
  EXPECT_EQ(view.mark, (DisplayMark{J::Outside, "above upper limit 10.050"}));
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "limits 9.970 to 10.050");
  EXPECT_EQ(fields(), (Row{"10.000", "-0.030", "0.050", "", ""})) << "as understood";
  EXPECT_EQ(stored(), "nominal=10.000 lower-tol=-0.030 upper-tol=0.050");
  EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE], "");

  // Refused, naming the field: the tolerance in force, its judgement and
  // the setting stay.
  struct Refused {
    Fields fields;
    const char* says;  // the start of the note
  };
  // Each row breaks one rule: a decimal comma, tolerances mixed with a limit, a tolerance without
  // a nominal, limits the wrong way round, and a seventh decimal. As a refusal changes nothing in
  // force, each row starts from the same tolerance.
  for (const Refused& r : {
           Refused{{.nominal = "10.000", .lowerTol = "-0.030", .upperTol = "0,050"}, "upper tolerance: a comma"},
           Refused{{.nominal = "10.000", .upperTol = "0.050", .lower = "9.97"}, "a nominal with tolerances, or"},
           Refused{{.lowerTol = "-0.030"}, "a tolerance needs a nominal"},
           Refused{{.lower = "10.1", .upper = "10.0"}, "the lower limit 10.1 lies above the upper limit 10.0"},
           Refused{{.lower = "9.9700001"}, "lower limit: more than six digits"},
       }) {
    Apply(r.fields);
    // rfind with position 0 can match only at the very start, so this compares the beginning of
    // the note and leaves the rest of its wording free.
    EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE].rfind(r.says, 0), 0u) << panel.texts[IDC_GAUGE_TOLERANCE_NOTE];
    EXPECT_EQ(view.mark.judgement, J::Outside);
    EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "limits 9.970 to 10.050");
    EXPECT_EQ(stored(), "nominal=10.000 lower-tol=-0.030 upper-tol=0.050");
  }

  // Every field empty: no tolerance, and the note of the refusal goes.
  Apply({});
  // A default mark has no judgement and no note. The 10.06 is still on display, so this also shows
  // that an earlier Outside does not linger once there is nothing to judge by.
  EXPECT_EQ(view.mark, DisplayMark{});
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "no limit: nothing is judged");
  EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE], "");
  EXPECT_EQ(stored(), "");
}

TEST_F(WindowGauge, ThePanelShowsTheStatisticsSinceTheResetAndOtherLimitsResetThem) {
  settings.values[kGaugeToleranceSetting] = "lower=9.970 upper=10.050";
  Open();
  // The statistics labels are set while the panel shows, so without this call the later checks
  // would read texts from before the readings came.
  gauge->OpenPanel();
  using Labels = std::map<int, std::string>;
  // Gathers the ten statistics labels into one map, so that a single comparison covers them and a
  // failure prints the whole set.
  auto labels = [&] {
    Labels l;
    for (int id : {IDC_GAUGE_COUNT, IDC_GAUGE_MEAN, IDC_GAUGE_SIGMA, IDC_GAUGE_MAX, IDC_GAUGE_MIN, IDC_GAUGE_RANGE,
                   IDC_GAUGE_CP, IDC_GAUGE_CPK, IDC_GAUGE_BELOW, IDC_GAUGE_ABOVE})
      l[id] = panel.texts[id];
    return l;
  };
  const Labels none{{IDC_GAUGE_COUNT, "0"}, {IDC_GAUGE_MEAN, "—"}, {IDC_GAUGE_SIGMA, "—"}, {IDC_GAUGE_MAX, "—"},
                    {IDC_GAUGE_MIN, "—"},   {IDC_GAUGE_RANGE, "—"}, {IDC_GAUGE_CP, "—"},    {IDC_GAUGE_CPK, "—"},
                    {IDC_GAUGE_BELOW, "0"}, {IDC_GAUGE_ABOVE, "0"}};
  EXPECT_EQ(labels(), none);

  // The mean is 10.020 and the deviations are -0.01, 0 and 0.01. Their squares add up to 0.0002;
  // divided by n - 1 = 2 that is 0.0001, whose root is the sigma of 0.01. Dividing by n would give
  // about 0.008.
  for (double v : {10.010, 10.020, 10.030}) Show(v);
  // steadyNow has not moved, so no timed refresh is due after the last readings. The stale news
  // brings the labels up to date regardless; otherwise they could stay behind for as long as the
  // silence lasts.
  gauge->OnStale(true, WallClock::now());  // the readings stop: the labels have the last of them
  // sigma 0.01; Cp = 0.080 / 0.06, Cpk = min(0.030, 0.050) / 0.03.
  EXPECT_EQ(labels(), (Labels{{IDC_GAUGE_COUNT, "3"},
                              {IDC_GAUGE_MEAN, "10.020000"},
                              {IDC_GAUGE_SIGMA, "0.01"},
                              {IDC_GAUGE_MAX, "10.030000"},
                              {IDC_GAUGE_MIN, "10.010000"},
                              {IDC_GAUGE_RANGE, "0.020000"},
                              {IDC_GAUGE_CP, "1.33"},
                              {IDC_GAUGE_CPK, "1.00"},
                              {IDC_GAUGE_BELOW, "0"},
                              {IDC_GAUGE_ABOVE, "0"}}));
  Show(10.06);
  Show(9.9);
  gauge->OnStale(true, WallClock::now());
  EXPECT_EQ(panel.texts[IDC_GAUGE_COUNT], "5");
  EXPECT_EQ(panel.texts[IDC_GAUGE_RANGE], "0.160000") << "max 10.06 - min 9.9";
  EXPECT_EQ(panel.texts[IDC_GAUGE_BELOW], "1");
  EXPECT_EQ(panel.texts[IDC_GAUGE_ABOVE], "1");

  // Limits are compared as numbers and not as text: 9.97 equals 9.970, so the five readings stay
  // counted. Statistics collected against other limits would mix two ways of judging, which is why
  // the next Apply starts them from zero.
  Apply({.lower = "9.97", .upper = "10.05"});  // the same limits, typed differently
  EXPECT_EQ(panel.texts[IDC_GAUGE_COUNT], "5");
  Apply({.upper = "10.040"});  // other limits
  // A dash stands for a figure that has no meaning, a zero for a count that happens to be empty.
  // With the lower limit gone, nothing can lie below it, so that count changes from "0" to a dash.
  EXPECT_EQ(labels(), (Labels{{IDC_GAUGE_COUNT, "0"},
                              {IDC_GAUGE_MEAN, "—"},
                              {IDC_GAUGE_SIGMA, "—"},
                              {IDC_GAUGE_MAX, "—"},
                              {IDC_GAUGE_MIN, "—"},
                              {IDC_GAUGE_RANGE, "—"},
                              {IDC_GAUGE_CP, "—"},
                              {IDC_GAUGE_CPK, "—"},
                              {IDC_GAUGE_BELOW, "—"},  // no lower limit
                              {IDC_GAUGE_ABOVE, "0"}}));

  // The reset by its button and by F5: the statistics start again, the
  // tolerance stays.
  for (const auto& reset : std::vector<std::function<void()>>{[&] { gauge->OnPanelButton(IDC_GAUGE_RESET); },
                                                              [&] { gauge->OnPanelKey(kKeyF5); }}) {
    Show(10.0);
    Show(10.1);
    gauge->OnStale(true, WallClock::now());
    // On the second turn this is 2 only if the first reset brought the count back to zero;
    // otherwise it would be 4.
    ASSERT_EQ(panel.texts[IDC_GAUGE_COUNT], "2");
    reset();
    EXPECT_EQ(panel.texts[IDC_GAUGE_COUNT], "0");
    EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "upper limit 10.040, no lower limit");
  }
}

TEST_F(WindowGauge, WhileReadingsComeTheStatisticsAreSetAtMostFourTimesASecondAndOnlyWhileThePanelShows) {
  Open();
  // Counts how often the label was written and not what it says, because writing the same text
  // again would also be work for the window.
  auto sets = [&] { return panel.sets[IDC_GAUGE_COUNT]; };
  Show(1.0);
  const int hidden = sets();
  Show(2.0);
  EXPECT_EQ(sets(), hidden) << "nothing is set while the panel is hidden";
  gauge->OpenPanel();
  EXPECT_EQ(panel.texts[IDC_GAUGE_COUNT], "2") << "opened with what the gauge holds";

  const int before = sets();
  // The panel's clock stands still during the loop, so at most one refresh can be due however long
  // the loop really takes. The gauge holds 2002 readings after it: the two from before and these.
  for (int i = 0; i < 2000; ++i) Show(10.0 + i * 0.001);
  EXPECT_LE(sets() - before, 1) << "2000 readings within one refresh";
  // One millisecond short of the interval the 2003rd reading must not reach the label. The next
  // step completes the interval exactly, and that is enough: the 2004th reading sets the count,
  // and the skipped one is included in it.
  steadyNow += GaugeDialog::kRefreshEvery - 1ms;
  Show(11.0);
  EXPECT_NE(panel.texts[IDC_GAUGE_COUNT], "2003") << "set again before its refresh is due";
  steadyNow += 1ms;
  Show(12.0);
  EXPECT_EQ(panel.texts[IDC_GAUGE_COUNT], "2004") << "the next reading after the pause sets it";

  gauge->OnPanelClose();
  EXPECT_FALSE(panel.shown);
  const int closed = sets();
  // A refresh would be due by the clock, so the unchanged number of sets can come only from the
  // panel being closed.
  steadyNow += GaugeDialog::kRefreshEvery;
  Show(12.0);
  EXPECT_EQ(sets(), closed);
}

TEST_F(WindowGauge, F9TakesTheCurrentReadingWithItsOwnTimeAndNeverOneThatIsNotCurrent) {
  settings.values[kGaugeToleranceSetting] = "lower=9.970 upper=10.050";
  Open();
  // Two seconds is more than the 600 ms after which a reading counts as old, and yet it can be
  // taken: its age is measured on the panel's clock from when it was shown, while this time is
  // what the row records.
  const auto t1 = WallClock::now() - 2s;
  // One step of a running story: before changes the state the previous step left, and taken says
  // whether F9 should then add a row. The steps build on each other, so their order cannot be
  // changed freely.
  struct Step {
    const char* name;
    std::function<void()> before;
    bool taken;
  };
  const std::vector<Step> steps{
      {"no reading yet", [] {}, false},
      {"a reading", [&] { Show(10.012, t1); }, true},
      {"the same again: a second row", [] {}, true},
      {"marked stale", [&] { gauge->OnStale(true, t1); }, false},
      {"a connect, before its first reading", [&] { gauge->OnStale(false, WallClock::now()); }, false},
      {"the engine stale, its news on the way", [&] { Show(10.06); engineCurrent = false; }, false},
      {"current again", [&] { engineCurrent = true; }, true},
      {"shown longer ago than the stale rule's 600 ms, none since",
       [&] { steadyNow += kStaleAfter + 1ms; }, false},
  };
  // F9 in the panel, its button, F9 in the main window (by MainDialog).
  const std::vector<std::function<void()>> ways{[&] { gauge->OnPanelKey(kKeyF9); },
                                                [&] { gauge->OnPanelButton(IDC_GAUGE_TAKE); },
                                                [&] { gauge->TakeReading(); }};
  // The three ways take turns by i % 3. Over the eight steps each meets both outcomes: the key is
  // refused at steps 0 and 3 and succeeds at 6, the button succeeds at 1, and the direct call
  // succeeds at 2 and is refused at 5.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    s.before();
    const std::size_t rows = panel.rows.size();
    const int beeps = view.beeps;
    ways[i % ways.size()]();
    // A press either adds one row in silence or beeps and adds none. Both numbers are compared
    // with those from just before the press, as they grow over the whole story.
    EXPECT_EQ(panel.rows.size(), rows + (s.taken ? 1 : 0)) << s.name;
    EXPECT_EQ(view.beeps, beeps + (s.taken ? 0 : 1)) << s.name;
  }
  ASSERT_EQ(panel.rows.size(), 3u);
  EXPECT_EQ(panel.rows[0], (Row{"1", gauge::LocalTimeText(t1), "10.012000", "within"}));
  EXPECT_EQ(panel.rows[1][0], "2");
  // The 10.06 arrived while the engine was not current and its taking was refused then. It is
  // still the shown reading when the engine is current again, so the third row holds it.
  EXPECT_EQ(panel.rows[2][2], "10.060000");
  EXPECT_EQ(panel.rows[2][3], "above");

  // No panel to show them: nothing is taken.
  Open(false);
  Show(10.0);
  const int beeps = view.beeps;
  gauge->TakeReading();
  EXPECT_EQ(view.beeps, beeps + 1);
  EXPECT_TRUE(gauge->taken().rows().empty());
}

TEST_F(WindowGauge, ThePicturesAreDrawnOnlyWhileThePanelShowsTheHistogramAtMostFourTimesASecond) {
  Open();
  Apply({.lower = "9.970", .upper = "10.050"});
  for (int i = 0; i < 5; ++i) Show(10.0);
  gauge->TakeReading();
  EXPECT_TRUE(panel.histograms.empty()) << "nothing drawn while the panel is hidden";
  EXPECT_TRUE(panel.runCharts.empty());

  gauge->OpenPanel();
  ASSERT_EQ(panel.histograms.size(), 1u) << "opened with what the gauge holds";
  EXPECT_EQ(panel.histograms.back().count, 5u);
  // The first bin counts what lies below the band and the last what lies above, so index 4 is the
  // fourth bin inside. The band of 0.080 is cut into steps of 0.008: the fourth runs from 9.970 +
  // 3 * 0.008 = 9.994 to 10.002.
  EXPECT_EQ(panel.histograms.back().bins[4].count, 5u) << "10.000 in the band's fourth bin, 9.994 to 10.002";
  ASSERT_EQ(panel.runCharts.size(), 1u);
  EXPECT_EQ(panel.runCharts.back().points.size(), 1u);

  const std::size_t before = panel.histograms.size();
  // The values run from 9.950 to 10.069 and start over every 120 readings. They pass both limits,
  // so the two outer bins checked below are not empty. With the five before and the one after, the
  // gauge holds 2006.
  for (int i = 0; i < 2000; ++i) Show(9.95 + (i % 120) * 0.001);
  EXPECT_LE(panel.histograms.size() - before, 1u) << "2000 readings within one refresh";
  steadyNow += GaugeDialog::kRefreshEvery;
  Show(10.0);
  const gauge::HistogramPicture& last = panel.histograms.back();
  EXPECT_EQ(last.count, 2006u) << "the next reading after the pause draws it";
  std::uint64_t counted = 0;
  for (const auto& bin : last.bins) counted += bin.count;
  EXPECT_EQ(counted, 2006u);
  // The label is parsed as a number, which works because both limits are set; for a missing limit
  // it would be a dash, and stoull would throw.
  EXPECT_EQ(last.bins.front().count, std::stoull(panel.texts[IDC_GAUGE_BELOW])) << "the bin below is the count below";
  EXPECT_EQ(last.bins.back().count, std::stoull(panel.texts[IDC_GAUGE_ABOVE]));

  // A refresh with nothing new draws nothing again.
  const std::size_t drawn = panel.histograms.size();
  gauge->OnStale(true, WallClock::now());
  EXPECT_EQ(panel.histograms.size(), drawn);
  gauge->OnPanelButton(IDC_GAUGE_RESET);
  EXPECT_EQ(panel.histograms.back().count, 0u);
  EXPECT_TRUE(panel.histograms.back().bins.empty());

  gauge->OnPanelClose();
  const std::size_t closed = panel.histograms.size();
  steadyNow += GaugeDialog::kRefreshEvery;
  Show(10.0);
  gauge->TakeReading();
  EXPECT_EQ(panel.histograms.size(), closed);
  // The reading just taken is in the list but has drawn no chart: the one counted here is from the
  // first opening. The chart drawn at the next opening catches up.
  EXPECT_EQ(panel.runCharts.size(), 1u);
  gauge->OpenPanel();
  EXPECT_EQ(panel.runCharts.size(), 2u) << "the readings taken meanwhile, when it opens again";
}

TEST_F(WindowGauge, TheRunChartShowsEachTakenReadingAndTheStatusLineTheOneUnderThePointer) {
  Open();
  Apply({.nominal = "10.000", .lowerTol = "-0.030", .upperTol = "+0.050"});
  gauge->OpenPanel();
  const auto t0 = WallClock::now() - 1h;
  const double values[] = {10.012, 10.06, 9.5};
  for (int i = 0; i < 3; ++i) {
    Show(values[i], t0 + std::chrono::seconds(i));
    gauge->TakeReading();
  }
  // One picture from OpenPanel(), still without points, and one for each of the three readings
  // taken.
  ASSERT_EQ(panel.runCharts.size(), 4u) << "when it opened, and at each reading taken";
  const gauge::RunChartPicture& chart = panel.runCharts.back();
  ASSERT_EQ(chart.points.size(), 3u);
  EXPECT_EQ(chart.points[1].judgement, gauge::Judgement::Above);
  EXPECT_EQ(chart.points[2].judgement, gauge::Judgement::Below);
  EXPECT_EQ(chart.nominal, 10.0);

  // Positions along the chart count from 1, and the pointer picks the nearest point: 2.2 belongs
  // to the second reading, the one at t0 + 1s.
  gauge->OnRunChartPointer(2.2);
  // The note shows only part of the full time text, the twelve characters from index 11 on; the
  // list and the CSV file carry the whole of it.
  const std::string time = gauge::LocalTimeText(t0 + 1s).substr(11, 12);
  EXPECT_EQ(panel.texts[IDC_GAUGE_POINT_NOTE], "2: " + time + " 10.060000 above");
  gauge->OnRunChartPointer(std::nullopt);
  EXPECT_EQ(panel.texts[IDC_GAUGE_POINT_NOTE], "");
  gauge->OnRunChartPointer(3.0);
  EXPECT_EQ(panel.texts[IDC_GAUGE_POINT_NOTE].rfind("3: ", 0), 0u);

  // Other limits: the lines move, the points keep their judgement as taken.
  Apply({.lower = "9.0", .upper = "9.6"});
  EXPECT_EQ(panel.runCharts.back().upper, 9.6);
  // The 9.5 would be within the new limits 9.0 to 9.6. It stays Below, because a point records how
  // the reading was judged when it was taken, as its row in the list does.
  EXPECT_EQ(panel.runCharts.back().points[2].judgement, gauge::Judgement::Below);

  // The three readings were neither saved nor copied, so the clear asks first, and without a Yes
  // it would leave them in place.
  panel.answerYes = true;
  gauge->OnPanelButton(IDC_GAUGE_CLEAR);
  EXPECT_TRUE(panel.runCharts.back().points.empty());
  EXPECT_EQ(panel.texts[IDC_GAUGE_POINT_NOTE], "");
}

TEST_F(WindowGauge, TheReportHoldsTheToleranceStatisticsBothPicturesAndTheListAndAFailedSaveSaysSo) {
  Open();
  Apply({.lower = "9.970", .upper = "10.050"});
  gauge->OpenPanel();
  const double values[] = {10.012, 10.06, 9.5};
  for (double v : values) {
    Show(v);
    gauge->TakeReading();
  }
  const std::string path = (dir / "report 1.html").string();
  panel.reportAs = path;
  gauge->OnPanelButton(IDC_GAUGE_REPORT);
  ASSERT_EQ(panel.suggestedNames.size(), 1u);
  EXPECT_TRUE(std::regex_match(panel.suggestedNames[0], std::regex(R"(report-\d{4}-\d\d-\d\d-\d{6}\.html)")))
      << panel.suggestedNames[0];
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE], "report saved to " + path);
  const std::string html = Slurp(path);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  std::size_t svgs = 0;
  // Moving on by one character after each match keeps find from returning the same tag for ever.
  for (std::size_t at = 0; (at = html.find("<svg", at)) != std::string::npos; ++at) ++svgs;
  EXPECT_EQ(svgs, 2u) << "the histogram and the run chart inside the file";
  for (const char* text : {"公差", "统计（复位以来）", "9.970", "10.050", "<td>3</td>", "10.060000", "▲ above",
                           "▼ below", "● within", "直方图"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  // 10.012 + 10.06 + 9.5 = 29.572, and a third of that is 9.857333 at six decimals.
  EXPECT_NE(html.find("<td>9.857333</td>"), std::string::npos) << "the mean of the three";
  EXPECT_TRUE(boxes.empty());

  // The missing parent folder makes the write fail on either platform without touching
  // permissions. What follows the path in the message is left unchecked.
  panel.reportAs = (dir / "no such folder" / "r.html").string();
  gauge->OnPanelButton(IDC_GAUGE_REPORT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("save failed: " + *panel.reportAs + ": ", 0), 0u) << boxes[0];
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE].rfind("report not saved: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(*panel.reportAs));
}

TEST_F(WindowGauge, TakenReadingsAreSavedAsCsvCopiedWithTabsAndClearedOnlyWhenNothingIsLost) {
  Open();
  const std::set<int> listButtons{IDC_GAUGE_SAVE, IDC_GAUGE_COPY, IDC_GAUGE_CLEAR};
  EXPECT_EQ(panel.disabled, listButtons) << "nothing to save yet";
  Apply({.lower = "9.970", .upper = "10.050"});
  const auto t0 = WallClock::now() - 1h;
  const double values[] = {10.012, 10.06, 9.5};
  const char* judged[] = {"within", "above", "below"};
  for (int i = 0; i < 3; ++i) {
    Show(values[i], t0 + std::chrono::seconds(i));
    gauge->TakeReading();
  }
  EXPECT_TRUE(panel.disabled.empty());

  const std::string path = (dir / "bench 4.csv").string();
  panel.saveAs = path;
  gauge->OnPanelButton(IDC_GAUGE_SAVE);
  ASSERT_EQ(panel.suggestedNames.size(), 1u);
  EXPECT_TRUE(std::regex_match(panel.suggestedNames[0], std::regex(R"(taken-\d{4}-\d\d-\d\d-\d{6}\.csv)")))
      << panel.suggestedNames[0];
  // Read back raw, so the CR LF at the end of each line is checked too. Four lines are the header
  // and the three readings.
  const auto lines = Lines(Slurp(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "number,time,value,judgement");
  // The expected cells are built from the same inputs: numbers from 1, the reading's own time and
  // not that of the save, six decimals, and the judgement given when it was taken.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Cells(lines[i + 1], ','), (Row{std::to_string(i + 1), gauge::LocalTimeText(t0 + std::chrono::seconds(i)),
                                             FormatFixed(values[i]), judged[i]}));
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE], "saved 3 readings to " + path);
  EXPECT_TRUE(boxes.empty());

  // Cancelled: nothing written.
  std::filesystem::remove(path);
  panel.saveAs.reset();
  gauge->OnPanelButton(IDC_GAUGE_SAVE);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A save that fails says so, in a box and in the panel.
  Show(10.0);
  gauge->TakeReading();
  panel.saveAs = (dir / "no such folder" / "x.csv").string();
  gauge->OnPanelButton(IDC_GAUGE_SAVE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("save failed: " + *panel.saveAs + ": ", 0), 0u) << boxes[0];
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE].rfind("not saved: ", 0), 0u);

  // A reading taken since the last save: the clear asks, and No keeps them.
  gauge->OnPanelButton(IDC_GAUGE_CLEAR);
  EXPECT_EQ(panel.questions.size(), 1u);
  EXPECT_EQ(panel.rows.size(), 4u);
  panel.clipboardFree = false;
  gauge->OnPanelButton(IDC_GAUGE_COPY);
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE], "not copied: another program holds the clipboard");
  gauge->OnPanelButton(IDC_GAUGE_CLEAR);
  EXPECT_EQ(panel.questions.size(), 2u) << "a copy that failed saved nothing";

  panel.clipboardFree = true;
  gauge->OnPanelButton(IDC_GAUGE_COPY);
  const auto pasted = Lines(panel.clipboard);
  ASSERT_EQ(pasted.size(), 5u);
  EXPECT_EQ(Cells(pasted[0], '\t'), (Row{"number", "time", "value", "judgement"}));
  // This reading was shown with the present moment, which the test did not keep, so the time cell
  // is taken from the text itself and only the other three are really compared.
  EXPECT_EQ(Cells(pasted[4], '\t'), (Row{"4", Cells(pasted[4], '\t')[1], "10.000000", "within"}));
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIST_NOTE], "copied 4 readings, with tabs for a spreadsheet");

  gauge->OnPanelButton(IDC_GAUGE_CLEAR);  // copied: nothing to lose
  EXPECT_EQ(panel.questions.size(), 2u);
  EXPECT_TRUE(panel.rows.empty());
  EXPECT_EQ(panel.disabled, listButtons);
  // The clear empties the list and not the display: 10.0 is still the current reading, so it can
  // be taken once more, now as number 1.
  gauge->TakeReading();
  ASSERT_EQ(panel.rows.size(), 1u);
  EXPECT_EQ(panel.rows[0][0], "1") << "numbered from 1 again";

  // Answered Yes, the clear goes on.
  panel.answerYes = true;
  gauge->OnPanelButton(IDC_GAUGE_CLEAR);
  EXPECT_EQ(panel.questions.size(), 3u);
  EXPECT_TRUE(panel.rows.empty());
}

TEST_F(WindowGauge, TheToleranceIsRememberedBetweenRunsAsTypedAndADamagedOneGivesNone) {
  struct Case {
    const char* stored;
    Row fields;
    const char* limits;
    const char* note;  // its start
  };
  const Row empty{"", "", "", "", ""};
  // One field that cannot be read discards the whole tolerance: "lower=abc upper=10" leaves no
  // upper limit in force either, since half a tolerance would judge readings by a rule nobody set.
  // Limits that contradict each other are refused here as they are in the panel.
  for (const Case& c : {
           Case{"nominal=10.000 lower-tol=-0.030 upper-tol=0.050", {"10.000", "-0.030", "0.050", "", ""},
                "limits 9.970 to 10.050", ""},
           Case{"lower=9.97", {"", "", "", "9.97", ""}, "lower limit 9.97, no upper limit", ""},
           Case{"", empty, "no limit: nothing is judged", ""},
           Case{"lower=abc upper=10", empty, "no limit: nothing is judged",
                "the remembered tolerance could not be read (lower limit: not a decimal"},
           Case{"upper=10.050 lower=10.100", empty, "no limit: nothing is judged",
                "the remembered tolerance could not be read (the lower limit 10.100 lies above"},
       }) {
    settings.values[kGaugeToleranceSetting] = c.stored;
    Open();
    EXPECT_EQ(fields(), c.fields) << c.stored;
    EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], c.limits) << c.stored;
    EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE].rfind(c.note, 0), 0u)
        << c.stored << ": " << panel.texts[IDC_GAUGE_TOLERANCE_NOTE];
  }

  // Something stored that is no text at all: no tolerance, and why.
  settings.values.clear();
  settings.unreadable = "Movra.conf is no settings file";
  Open();
  EXPECT_EQ(panel.texts[IDC_GAUGE_LIMITS], "no limit: nothing is judged");
  EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE],
            "the remembered tolerance could not be read (Movra.conf is no settings file): none is set");
  settings.unreadable.clear();

  // Applied in one run, in force in the next.
  settings.values.clear();
  Open();
  Apply({.lower = "12.300", .upper = "12.400"});
  Open();
  Show(12.5);
  EXPECT_EQ(view.mark, (DisplayMark{J::Outside, "above upper limit 12.400"}));

  // A store that fails: the tolerance is in force, and the panel says it
  // is not kept.
  settings.writable = false;
  // Only the upper limit is given, so the lower one goes, and the 12.5 still on display is now
  // within. The store keeps the text of the last Apply that could be written, and the next start
  // would use that.
  Apply({.upper = "13.000"});
  EXPECT_EQ(view.mark.judgement, J::Within);
  EXPECT_EQ(panel.texts[IDC_GAUGE_TOLERANCE_NOTE],
            "in force, but not remembered for the next start: the settings could not be written");
  EXPECT_EQ(stored(), "lower=12.300 upper=12.400");
}

TEST(WindowGaugeRelay, TheGaugeTakesEveryReadingWhileTheWindowShowsTheNewest) {
  FakeView view;
  gauge::Gauge gauge;
  int shown = 0;
  ReadingRelay::Handlers handlers;
  handlers.reading = [&](const ShownReading&) { ++shown; };
  ReadingRelay relay(view, handlers, &gauge);
  // The relay is called from a second thread, as the engine does it. Joining before RunPosted()
  // makes the outcome certain: the thousand readings are in the gauge, while the window has been
  // told of none and then shows just the newest.
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) relay.OnReading(ReadingEvent{i / 1000.0, FormatFixed(i / 1000.0), {}}, History{});
  });
  worker.join();
  view.RunPosted();
  EXPECT_EQ(shown, 1);
  const gauge::GaugeSummary s = gauge.Summary();
  EXPECT_EQ(s.count, 1000u);
  EXPECT_EQ(s.min, 0.0);
  // 999 / 1000.0 and the literal 0.999 round to the same double, so the exact comparison holds.
  EXPECT_EQ(s.max, 0.999);
}

// The gauge through the main dialog, as a front end wires it.
class MainWindowGauge : public test::Dialog {
 protected:
  // The panel and the settings have to be in options before a test calls Open(). They are passed
  // as pointers, so a tolerance a test puts into settings after this, but before Open(), is still
  // found.
  void SetUp() override {
    Dialog::SetUp();
    options.gaugePanel = &panel;
    options.settings = &settings;
  }
  FakePanel panel;
  FakeSettings settings;
};

TEST_F(MainWindowGauge, F2AndTheMenuItemOpenThePanelAndNothingOnceTheWindowHasEnded) {
  MainDialog& d = Open();
  EXPECT_FALSE(panel.shown);
  d.OnKey(kKeyF2);
  EXPECT_TRUE(panel.shown);
  d.OnKey(kKeyF2);
  EXPECT_EQ(panel.shows, 2) << "an open panel comes to the front";
  d.gauge().OnPanelClose();
  EXPECT_FALSE(panel.shown);
  struct Case {
    unsigned command;
    bool panel, about;
  };
  // Windows keeps the low four bits of a system command for itself. With them cleared 47 becomes
  // 32, while 48 stays as it is, so the two values lie on either side of the edge of the panel's
  // command.
  for (const Case c : {Case{IDM_GAUGEPANEL, true, false}, Case{47, true, false}, Case{48, false, false},
                       Case{IDM_ABOUTBOX, false, true}}) {
    const int abouts = view.abouts;
    d.OnSysCommand(c.command);
    EXPECT_EQ(panel.shown, c.panel) << c.command;
    EXPECT_EQ(view.abouts, abouts + (c.about ? 1 : 0)) << c.command;
    // Closed after each case, so that the next one finds the panel hidden and cannot pass on what
    // the case before it opened.
    d.gauge().OnPanelClose();
  }
  d.OnKey(kKeyF9);
  EXPECT_EQ(view.beeps, 1) << "no reading yet";

  d.OnKey(kKeyF2);
  d.OnClose();
  ASSERT_TRUE(view.ended);
  EXPECT_FALSE(panel.shown) << "the panel goes with the window";
  d.OnKey(kKeyF2);
  d.OnSysCommand(IDM_GAUGEPANEL);
  d.OnKey(kKeyF9);
  EXPECT_FALSE(panel.shown);
  // Still the one beep from before the close: F9 in an ended window is ignored altogether and not
  // refused with a sound.
  EXPECT_EQ(view.beeps, 1);
}

TEST_F(MainWindowGauge, WithTheSensorTheDisplayIsJudgedAndF9TakesTheReadingShown) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  settings.values[kGaugeToleranceSetting] = "lower=12.300 upper=12.400";
  MainDialog& d = Open();
  Connect(port);
  ASSERT_TRUE(WaitForReading("12.345000"));
  EXPECT_EQ(view.mark, (DisplayMark{J::Within, "within 12.300 to 12.400"}));
  d.OnKey(kKeyF9);
  ASSERT_EQ(panel.rows.size(), 1u);
  // The row carries the time of the newest reading the view was given, not the moment the key was
  // pressed.
  EXPECT_EQ(panel.rows[0], (Row{"1", gauge::LocalTimeText(view.readings.back().time), "12.345000", "within"}));

  d.OnKey(kKeyF2);
  // The remembered tolerance was a pair of limits, so the nominal and tolerance fields are empty
  // and the two new limits can be typed alone. 12.345 is then above 12.300.
  panel.texts[IDC_GAUGE_LOWER] = "12.000";
  panel.texts[IDC_GAUGE_UPPER] = "12.300";
  d.gauge().OnPanelButton(IDC_GAUGE_APPLY);
  EXPECT_EQ(view.mark, (DisplayMark{J::Outside, "above upper limit 12.300"})) << "at once, before the next reading";
  EXPECT_EQ(settings.values[kGaugeToleranceSetting], "lower=12.000 upper=12.300");
  d.gauge().OnPanelKey(kKeyF9);
  ASSERT_EQ(panel.rows.size(), 2u);
  EXPECT_EQ(panel.rows[1][3], "above");
}

TEST_F(MainWindowGauge, TheStatisticsCountEveryReadingOfTheEngine) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  MainDialog& d = Open();
  Connect(port);
  ASSERT_TRUE(WaitForReading("12.345000"));
  view.RunFor(400ms);
  d.OnClose();  // the engine stops: no reading comes any more
  ASSERT_TRUE(view.ended);
  const gauge::GaugeSummary s = d.gauge().gauge().Summary();
  // The two counts can be compared exactly because the engine has stopped; while it ran, a reading
  // could fall between the two questions.
  EXPECT_EQ(s.count, d.engine().stats().readings);
  // The window may have shown fewer readings than came, since those that arrive before it gets to
  // draw are passed over for the newest. The gauge misses none of them.
  EXPECT_GE(s.count, view.readings.size());
  EXPECT_EQ(s.range, 0.0);
}

#ifndef _WIN32
// The sensor's silence is the simulated sensor's, in this process.
TEST_F(MainWindowGauge, AReconnectKeepsTheStaleMarkUntilAReadingComes) {
  const std::string port = sensorPort();
  MainDialog& d = Open();
  Connect(port);
  ASSERT_TRUE(WaitForReading("12.345000"));
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(view.RunUntil([&] { return view.stale; }, 2s));
  Connect(port);  // ends the engine's stale state, and no reading comes
  EXPECT_TRUE(view.stale) << "the reading shown is from before the connect";
  d.OnKey(kKeyF9);
  EXPECT_TRUE(panel.rows.empty());
  EXPECT_EQ(view.beeps, 1);

  // The readings from before the silence are still in the list, so the wait has to be for one more
  // than these and not just for any reading.
  const std::size_t shown = view.readings.size();
  sensor->SetFaults({});
  ASSERT_TRUE(view.RunUntil([&] { return view.readings.size() > shown; }, 3s));
  EXPECT_FALSE(view.stale) << "the next reading ends the mark";
  d.OnKey(kKeyF9);
  EXPECT_EQ(panel.rows.size(), 1u);
}
#endif

}  // namespace
}  // namespace movra::dialog
