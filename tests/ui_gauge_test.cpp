// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge through the Qt window, offscreen, against the simulated sensor:
// the display's colours and notes, F9 in the window and in the panel, the
// panel from its template, by F2 and by the menu, a saved CSV read back, the
// clipboard, and the tolerance kept in QSettings across a restart.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

#include "dialog_units.h"
#include "gauge_panel_dlg.h"
#include "reading_display.h"
#include "strip_chart.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// Drives the gauge as an operator would, by key presses and mouse clicks on a real window, and
// judges the outcome from drawn pixels, label texts, list rows, the saved file and the clipboard.
// What a window takes up at its start, such as the settings file, the calibration file and the
// save hook, is put in place before Open. A sensor then serves fixed counts that reach the display
// at 0.001 per count, and the tests wait for the display before they act on a reading. Where a
// test needs a second window, dlg.reset() ends the first, so that the next Open starts from what
// the file holds.
int PixelsOf(const QImage& image, const QColor& colour) {
  int n = 0;
  // The match is exact: a pixel blended at the edge of an anti-aliased digit has another shade and
  // is not counted. QColor built from a pixel value drops the alpha, so only red, green and blue
  // decide. The bool adds 1 or 0.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == colour;
  return n;
}

// The box of the dark pixels.
QRect Ink(const QImage& image) {
  // Starts as a null rectangle, which a union ignores, so an image with no dark pixel returns an
  // empty box that the caller can test for.
  QRect box;
  // Grey runs from 0 to 255, and below 160 counts as ink. Dark pixels at (2,3) and (5,4) give left
  // 2, top 3, width 4 and height 2; right() is then 5, the last inked column and not the one after
  // it.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
  return box;
}

// Splits at CR LF and demands that the text ends with one. "a\r\nb\r\n" gives two lines and leaves
// at on 6, the size. "a\r\nb" stops at 3 of 4: the check fails and the unfinished "b" is not in
// the result. An empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "a line without its CR LF";
  return lines;
}

// A line with n separators gives n + 1 cells, and empty ones are kept: "1,,3" gives "1", "" and
// "3". Quotes have no special meaning here, so this suits lines whose cells hold no separator.
std::vector<std::string> Cells(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::size_t at = 0;
  for (std::size_t end; (end = line.find(separator, at)) != std::string::npos; at = end + 1)
    cells.push_back(line.substr(at, end - at));
  cells.push_back(line.substr(at));
  return cells;
}

// Looks the display and the panel's controls up through dlg at each call, so the same helpers
// serve a window opened after dlg.reset(). They need an open window, and a pointer they returned
// earlier ends with its window. The casts give null when the control is of another class.
class WindowGauge : public Window {
 protected:
  ReadingDisplay* value() { return qobject_cast<ReadingDisplay*>(dlg->control(IDC_EDIT_VALUE)); }
  GaugePanelWindow& panel() { return dlg->gaugePanel(); }
  template <class T>
  T* inPanel(int id) {
    return qobject_cast<T*>(panel().control(id));
  }
  QTreeWidget* taken() { return panel().list(); }
  // A key to that window, where its focus is, as the system delivers it.
  void Key(QWidget* window, Qt::Key k) { QTest::keyClick(window->windowHandle(), k); }
  // Call it before Open, since a window already open has taken its tolerance. Other keys in the
  // file are left as they are.
  void Remember(const char* tolerance) {
    QSettings settings(options.settingsFile, QSettings::IniFormat);
    settings.setValue("GaugeTolerance", tolerance);
    // QSettings may put off the write; syncing here makes the status below tell of the write
    // itself.
    settings.sync();
    // A fatal check in a helper ends the helper and not the test that called it. The test goes on
    // with the failure recorded.
    ASSERT_EQ(settings.status(), QSettings::NoError);
  }
  // Silences the sensor, then runs the event loop until the display marks its reading stale, for
  // at most 3 seconds. After a successful return a test can count on a stale reading without
  // waiting again.
  void GoSilent() {
    sim::SimFaults silent;
    silent.silent = true;
    sensor->SetFaults(silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value()->stale(); }, 3000));
  }
};

TEST_F(WindowGauge, TheDisplayIsGreenWithinRedOutsideAndGreyWhenStale) {
  Remember("lower=12.300 upper=12.400");
  StartSensor(12345);
  Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  struct Step {
    const char* name;
    std::function<void()> act;
    QColor digits;
    QString note;  // its start
  };
  // The steps share one window and build on each other. 12401 counts read 12.401, one count past
  // the upper limit of 12.400. The stale step keeps that outside reading, so it also shows that
  // staleness takes precedence over the judgement in both the colour and the note.
  for (const Step& s : {
           Step{"within", [] {}, ReadingDisplay::WithinColour(), "within 12.300 to 12.400"},
           Step{"above",
                [&] {
                  sensor->SetFixedCount(12401);
                  ASSERT_TRUE(WaitForDisplay("12.401000"));
                },
                ReadingDisplay::OutsideColour(), "above upper limit 12.400"},
           Step{"stale", [&] { GoSilent(); }, ReadingDisplay::StaleColour(), "no answer since "},
       }) {
    s.act();
    const QImage digits = value()->grab().toImage();
    // A floor and not an exact count, because the number of solid pixels depends on the font. The
    // other state colours, by contrast, must be absent to the last pixel.
    EXPECT_GT(PixelsOf(digits, s.digits), 200) << s.name;
    for (const QColor& other : {ReadingDisplay::WithinColour(), ReadingDisplay::OutsideColour(),
                                ReadingDisplay::StaleColour(), value()->textColour()}) {
      // Without this skip the colour just found would be required to be absent as well.
      if (other == s.digits) continue;
      EXPECT_EQ(PixelsOf(digits, other), 0) << s.name << " " << other.name().toStdString();
    }
    // Compared by its start, because the stale note goes on with a time that differs from run to
    // run.
    EXPECT_TRUE(value()->toolTip().startsWith(s.note)) << s.name << ": " << value()->toolTip().toStdString();
    EXPECT_EQ(value()->accessibleDescription(), value()->toolTip()) << s.name;
  }
}

// A calibration that puts the zero elsewhere (12.345 served, -57.655
// read): the reading is shown, charted (cut at the plot's bottom edge),
// judged and taken as any other.
TEST_F(WindowGauge, AReadingOfMinusFiftyOrLessIsShownChartedJudgedAndTaken) {
  // The temporary stream closes at the end of this statement, so the file is complete before Open.
  // The offset gives 12.345 - 70 = -57.655, which lies between the limits -57.700 and -57.600 set
  // next.
  std::ofstream(options.engine.calibrationPath) << "1,-70";
  Remember("lower=-57.700 upper=-57.600");
  StartSensor(12345);
  MovraWindow& d = Open();
  auto* chart = qobject_cast<StripChart*>(d.control(IDC_CHART));
  ASSERT_NE(chart, nullptr);
  // Counts the black pixels in one column of the chart, over the 17 rows from 8 above to 8 below
  // the row where the left axis has 0. A line lying at zero shows up as its thickness, and one
  // that has moved away as 0.
  const auto blackAtZero = [&](double at) {
    // Brings the pixels to opaque 32-bit RGB, so that the comparison with qRgb below, which has
    // full alpha, can hold.
    const QImage image = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int row0 = static_cast<int>(std::lround(chart->m_leftAxis->coordToPixel(0.0)));
    const int column = static_cast<int>(std::lround(chart->m_bottomAxis->coordToPixel(at)));
    int black = 0;
    for (int y = row0 - 8; y <= row0 + 8; ++y) black += image.pixel(column, y) == qRgb(0, 0, 0);
    return black;
  };
  // The baseline for the later check: unless the line is found here first, a count of 0 afterwards
  // would prove nothing.
  ASSERT_EQ(blackAtZero(0.5), 5) << "the flat line at 0 before any reading";

  // The operator's connect: the port typed into its field, 连接 clicked.
  QLineEdit* port = list(IDC_COMBO_PORT)->lineEdit();
  // The click gives the field the focus and Ctrl+A selects what it holds, so the typed path
  // replaces the old text instead of being added to it.
  QTest::mouseClick(port, Qt::LeftButton);
  QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(port, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(WaitForCommand());
  ASSERT_TRUE(WaitForDisplay("-57.655000")) << display().toStdString();
  EXPECT_GT(PixelsOf(value()->grab().toImage(), ReadingDisplay::WithinColour()), 200);
  EXPECT_EQ(value()->toolTip(), "within -57.700 to -57.600");
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.engine().history()[kHistorySize - 2] == -57.655; }, 3000));
  // Runs the event loop a little longer, so that the chart can repaint from the history just seen
  // before it is grabbed.
  QTest::qWait(50);
  EXPECT_EQ(blackAtZero(0.5), 0) << "the chart stood still";

  Key(&d, Qt::Key_F9);
  // Fatal on purpose: with no row, topLevelItem(0) is null and the lines below would dereference
  // it.
  ASSERT_EQ(taken()->topLevelItemCount(), 1);
  EXPECT_EQ(taken()->topLevelItem(0)->text(2), "-57.655000");
  EXPECT_EQ(taken()->topLevelItem(0)->text(3), "within");
  EXPECT_EQ(beeps, 0);
}

TEST_F(WindowGauge, F9InTheWindowTakesTheReadingShownAndAStaleOneOnlyBeeps) {
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Key(&d, Qt::Key_F9);
  ASSERT_EQ(taken()->topLevelItemCount(), 1);
  EXPECT_EQ(taken()->topLevelItem(0)->text(0), "1");
  EXPECT_EQ(taken()->topLevelItem(0)->text(2), "12.345000");
  EXPECT_EQ(beeps, 0);
  EXPECT_FALSE(panel().isVisible()) << "taken with the panel closed, shown when it opens";

  // The old 12.345000 is still the last reading, but stale now. F9 must leave the list at one row
  // and answer with a single beep.
  GoSilent();
  Key(&d, Qt::Key_F9);
  EXPECT_EQ(taken()->topLevelItemCount(), 1) << "a stale reading is never taken";
  EXPECT_EQ(beeps, 1);
  Key(&d, Qt::Key_Space);
  EXPECT_EQ(taken()->topLevelItemCount(), 1) << "Space takes nothing";
}

TEST_F(WindowGauge, ThePanelIsItsTemplateOpensByF2AndTheMenuTakesF9AndF5AndHidesOnEsc) {
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Key(&d, Qt::Key_F2);
  // Keys go to whatever has the focus inside the window, so the panel must be active before it is
  // sent any.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  EXPECT_EQ(panel().windowTitle(), QString::fromUtf8(dialog::kGaugePanelCaption));
  // Dialog units scale with the font, so the template's numbers are converted with the panel's own
  // font before they are compared with pixel geometry.
  const DialogUnits units(panel().font());
  for (const ControlSpec& c : GaugePanelTemplate()) {
    // Entries with id -1 share that number and cannot be looked up one by one.
    if (c.id == -1) continue;
    ASSERT_NE(panel().control(c.id), nullptr) << c.name;
    EXPECT_EQ(panel().control(c.id)->geometry(), units.rect(c.x, c.y, c.w, c.h)) << c.name;
  }
  EXPECT_TRUE(d.isVisible());

  Key(&panel(), Qt::Key_F9);
  EXPECT_EQ(taken()->topLevelItemCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return inPanel<QLabel>(IDC_GAUGE_COUNT)->text().toInt() > 3; }, 3000))
      << "the statistics come live";
  // The count is above 3 by now, so a 0 can come from the reset alone. It is read straight after
  // the key, as further readings would raise it again.
  Key(&panel(), Qt::Key_F5);
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_COUNT)->text(), "0");
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_MEAN)->text(), "—");

  Key(&panel(), Qt::Key_Escape);
  EXPECT_FALSE(panel().isVisible());
  EXPECT_TRUE(d.isVisible());

  // The context menu's item, by its access key.
  QTimer::singleShot(100, [] {
    // Armed before the right click, so the key still arrives if that click does not return until
    // the menu closes. With no popup open the cast gives null, no key is sent, and the wait for
    // the panel below fails.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) QTest::keyClick(menu, Qt::Key_G);
  });
  QTest::mouseClick(d.windowHandle(), Qt::RightButton, {}, QPoint(3, d.height() - 3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel().isVisible(); }, 1000));
}

TEST_F(WindowGauge, ASavedCsvReadsBackAsTheListShowsItAndTheClipboardGetsTabs) {
  const std::string path = (dir / "taken.csv").string();
  QString suggested;
  // Stands in for the file dialog and must be set before Open. It holds references to path and
  // suggested, so it may be called only while this test's body runs.
  options.gaugePanel.askSaveFileName = [&](QWidget*, const QString& name) {
    suggested = name;
    return QString::fromStdString(path);
  };
  // With a lower limit alone, 12.345 is within and 11.990 is below 12.000, which gives the two
  // rows different judgements.
  Remember("lower=12.000");
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Key(&d, Qt::Key_F2);
  ASSERT_FALSE(inPanel<QPushButton>(IDC_GAUGE_SAVE)->isEnabled()) << "nothing to save yet";
  Key(&panel(), Qt::Key_F9);
  sensor->SetFixedCount(11990);
  ASSERT_TRUE(WaitForDisplay("11.990000"));
  QTest::mouseClick(inPanel<QPushButton>(IDC_GAUGE_TAKE), Qt::LeftButton);
  QTest::mouseClick(inPanel<QPushButton>(IDC_GAUGE_SAVE), Qt::LeftButton);
  EXPECT_TRUE(suggested.startsWith("taken-")) << suggested.toStdString();

  // Read in binary so that the CR LF endings reach Lines unchanged; the inner block closes the
  // file again.
  std::string csv;
  {
    std::ifstream in(path, std::ios::binary);
    csv.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto lines = Lines(csv);
  ASSERT_EQ(lines.size(), 3u) << csv;
  EXPECT_EQ(lines[0], "number,time,value,judgement");
  const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z))");
  const char* judged[] = {"within", "below"};
  for (int row = 0; row < 2; ++row) {
    const auto cells = Cells(lines[static_cast<std::size_t>(row) + 1], ',');
    ASSERT_EQ(cells.size(), 4u) << lines[static_cast<std::size_t>(row) + 1];
    EXPECT_TRUE(std::regex_match(cells[1], isoTime)) << cells[1];
    EXPECT_EQ(cells[3], judged[row]);
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(cells[static_cast<std::size_t>(column)], taken()->topLevelItem(row)->text(column).toStdString());
  }
  EXPECT_EQ(Cells(lines[1], ',')[2], "12.345000");
  EXPECT_EQ(Cells(lines[2], ',')[2], "11.990000");
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIST_NOTE)->text().toStdString(), "saved 2 readings to " + path);

  QTest::mouseClick(inPanel<QPushButton>(IDC_GAUGE_COPY), Qt::LeftButton);
  std::string tabs = csv;
  // Turning each comma into a tab gives the expected clipboard text, header and line ends
  // included, because no cell holds a comma of its own.
  std::replace(tabs.begin(), tabs.end(), ',', '\t');
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), tabs);
}

// A tolerance edited by hand in the settings file is read as the file
// holds it: what Qt's INI reading would make of it (a ';' starts a
// comment, a backslash an escape) is never put in force in its place.
TEST_F(WindowGauge, AHandEditedToleranceIsReadAsTheFileHoldsIt) {
  struct Case {
    const char* line;  // as typed into the file
    const char* limits;
    const char* note;  // its start, or "" for none
  };
  // Items are parted by spaces, so in the first case the whole of "9.97;upper=10.05" is the lower
  // limit's value and is refused, rather than 9.97 being accepted with no upper limit. Spaces
  // around the line's parts and one enclosing pair of quotes are allowed; the stray escaped quote
  // in the last case is not.
  const Case cases[] = {
      {"GaugeTolerance=lower=9.97;upper=10.05", "no limit: nothing is judged",
       "the remembered tolerance could not be read (lower limit: not a decimal number"},
      {"GaugeTolerance=nominal=10 lower-tol=\\-0.03 upper-tol=0.05", "no limit: nothing is judged",
       "the remembered tolerance could not be read (lower tolerance: not a decimal number"},
      {"GaugeTolerance = lower=9.97 upper=10.05 ", "limits 9.97 to 10.05", ""},
      {"GaugeTolerance=\"lower=9.97 upper=10.05\"", "limits 9.97 to 10.05", ""},  // as Qt writes it
      {"GaugeTolerance=\"lower=9.97 upper=10.05\\\"\"", "no limit: nothing is judged",
       "the remembered tolerance could not be read"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream file(options.settingsFile.toStdString(), std::ios::trunc);
      // QSettings keeps keys without a group under [General], so this is the same key that
      // Remember writes.
      file << "[General]\n" << c.line << "\n";
    }
    MovraWindow& d = Open();
    Key(&d, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
    EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIMITS)->text().toStdString(), c.limits) << c.line;
    const std::string note = inPanel<QLabel>(IDC_GAUGE_TOLERANCE_NOTE)->text().toStdString();
    // Any text starts with "", so the second half is what demands an empty note when none is
    // expected.
    EXPECT_TRUE(note.starts_with(c.note) && (*c.note || note.empty())) << c.line << ": " << note;
    dlg.reset();
  }
}

TEST_F(WindowGauge, TheToleranceTypedInThePanelIsRememberedAcrossARestart) {
  MovraWindow& d = Open();
  Key(&d, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  for (const auto& [id, text] : {std::pair{IDC_GAUGE_NOMINAL, "10.000"}, std::pair{IDC_GAUGE_LOWER_TOL, "-0.030"},
                                 std::pair{IDC_GAUGE_UPPER_TOL, "0.050"}}) {
    TypeInto(inPanel<QLineEdit>(id), text);
  }
  // The focus is still in the field typed last. The limits follow from the nominal: 10.000 - 0.030
  // = 9.970 and 10.000 + 0.050 = 10.050.
  Key(&panel(), Qt::Key_Return);  // in the upper tolerance: the default button, apply
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIMITS)->text(), "limits 9.970 to 10.050");
  dlg.reset();
  // What is stored is the three texts as typed, trailing zeros included, and not the two limits
  // worked out from them. That lets the new window fill the same three fields again.
  EXPECT_EQ(QSettings(options.settingsFile, QSettings::IniFormat).value("GaugeTolerance").toString(),
            "nominal=10.000 lower-tol=-0.030 upper-tol=0.050");

  Open();
  EXPECT_EQ(inPanel<QLineEdit>(IDC_GAUGE_NOMINAL)->text(), "10.000");
  EXPECT_EQ(inPanel<QLineEdit>(IDC_GAUGE_LOWER_TOL)->text(), "-0.030");
  EXPECT_EQ(inPanel<QLineEdit>(IDC_GAUGE_UPPER_TOL)->text(), "0.050");
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIMITS)->text(), "limits 9.970 to 10.050");
}

// The whole reason for a remembered tolerance that cannot be read, wrapped
// within the note: no ink at the note's edges, where a cut text runs on.
TEST_F(WindowGauge, TheReasonForAnUnreadableRememberedToleranceIsShownWhole) {
  struct Case {
    const char* name;
    std::function<void()> store;
    std::string reason;  // in the brackets
  };
  // A fixed seed makes the bytes and the long item the same in each run. Both draw from this one
  // generator, so changing the number of bytes also changes the item.
  std::mt19937 random(27);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  std::string base64;  // a long item with no space
  // 300 characters without a space offer no place to wrap. The expected reason quotes just the
  // first 24 and then "...", which keeps the note within its room.
  for (int i = 0; i < 300; ++i) base64 += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[random() % 64];
  const std::string file = options.settingsFile.toStdString();
  for (const Case& c : {
           Case{"not_a_number", [&] { Remember("lower=abc upper=10.05"); },
                "lower limit: not a decimal number (digits, a sign and one point)"},
           Case{"limits_crossed", [&] { Remember("upper=10.050 lower=10.100"); },
                "the lower limit 10.100 lies above the upper limit 10.050"},
           Case{"long_item", [&] { Remember(base64.c_str()); }, "unknown item \"" + base64.substr(0, 24) + "...\""},
           Case{"random_bytes",
                [&] {
                  std::ofstream out(file, std::ios::binary | std::ios::trunc);
                  out << bytes;
                },
                file + " is no settings file"},
       }) {
    c.store();
    Open();
    const QString expected = QString::fromStdString("the remembered tolerance could not be read (" + c.reason + "): none is set");
    auto* note = inPanel<QLabel>(IDC_GAUGE_TOLERANCE_NOTE);
    EXPECT_EQ(note->text().toStdString(), expected.toStdString()) << c.name;
    EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIMITS)->text(), "no limit: nothing is judged") << c.name;
    Key(dlg.get(), Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
    // The ink as drawn, and as the note would draw it with room below.
    const QImage drawn = note->grab().toImage();
    const QSize size = note->size();
    // The width stays the same so that the lines break at the same places; just the height grows.
    // Equal ink heights then mean that no line was cut, and the old size is put back before the
    // comparison.
    note->resize(size.width(), size.height() * 10);
    const QImage roomy = note->grab().toImage();
    note->resize(size);
    const QRect ink = Ink(drawn), all = Ink(roomy);
    ASSERT_FALSE(ink.isEmpty()) << c.name << ": nothing drawn";
    // right() is the last inked column: in a note 200 wide it may be 197 at most, which leaves the
    // last two columns blank.
    EXPECT_LT(ink.right(), drawn.width() - 2) << c.name << ": the text runs on past the note's right edge";
    EXPECT_EQ(ink.height(), all.height()) << c.name << ": lines are cut off at the note's top or bottom";
    dlg.reset();
    // Lets the next case start without a settings file, so nothing from this one is merged into
    // it.
    std::filesystem::remove(file);
  }
}

TEST_F(WindowGauge, ASaveThatFailsSaysSoInABoxOverThePanel) {
  const std::string path = (dir / "no such folder" / "taken.csv").string();
  options.gaugePanel.askSaveFileName = [&](QWidget*, const QString&) { return QString::fromStdString(path); };
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Key(&d, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  Key(&panel(), Qt::Key_F9);
  // Connecting puts up a message of its own. Emptying both lists makes entry 0 of each belong to
  // the failed save.
  messages.clear();
  boxOwners.clear();
  QTest::mouseClick(inPanel<QPushButton>(IDC_GAUGE_SAVE), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QString::fromStdString("save failed: " + path + ": "))) << messages[0].toStdString();
  EXPECT_EQ(boxOwners[0], &panel()) << "the box opens over the panel where the save was asked";
}

}  // namespace
}  // namespace movra::ui
