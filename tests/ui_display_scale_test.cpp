// SPDX-License-Identifier: GPL-3.0-or-later
// The display at the scale the tests run at (QT_SCALE_FACTOR 1, 1.25, 1.5
// and 2: tests/CMakeLists.txt runs these at each): the widest readings show
// every character, as the same text drawn unclipped in the font the
// display chose; and the window connected by the operator's keys and click
// to the simulated sensor at the largest count shows the reading sent,
// character for character.
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "reading_display.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// Where a text's ink lies: the pixels that differ from the empty field.
QRect Ink(const QImage& image, const QImage& empty) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != empty.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// How the display shows text: its pixels beside those of the same text in
// a display of the same height four times as wide, in the font the display
// drew it in (which holds it whole there).
struct Shown {
  QRect ink, inkWhole;  // device pixels
  int differ = -1;      // pixels of the ink's rectangle other than the whole text's
  QRect contents;       // where the text may be drawn, device pixels
  int fontSize = 0;     // px, the font drawn in
};

Shown ShownText(ReadingDisplay* display, const QString& text) {
  Shown shown;
  const QString before = display->text();
  display->ShowReading(QString());
  const QImage empty = Grab(display);
  display->ShowReading(text);
  const QImage drawn = Grab(display);
  ReadingDisplay wide;
  wide.setFont(display->drawnFont());
  shown.fontSize = display->drawnFont().pixelSize();
  wide.setPalette(display->palette());
  wide.resize(display->width() * 4, display->height());
  const QImage emptyWide = Grab(&wide);
  wide.ShowReading(text);
  const QImage whole = Grab(&wide);
  shown.ink = Ink(drawn, empty);
  shown.inkWhole = Ink(whole, emptyWide);
  shown.differ = 0;
  for (int y = shown.ink.top(); y <= shown.ink.bottom(); ++y)
    for (int x = shown.ink.left(); x <= shown.ink.right(); ++x) shown.differ += drawn.pixel(x, y) != whole.pixel(x, y);
  const qreal ratio = drawn.devicePixelRatio();
  const int frame = display->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, display);
  const QRect logical = display->rect().adjusted(frame, frame, -frame, -frame);
  shown.contents = QRect(qCeil(logical.left() * ratio), qCeil(logical.top() * ratio),
                         qFloor(logical.width() * ratio), qFloor(logical.height() * ratio));
  display->ShowReading(before);
  return shown;
}

ReadingDisplay* Display(MovraWindow& d) { return qobject_cast<ReadingDisplay*>(d.control(IDC_EDIT_VALUE)); }

// The widest readings: the 24-bit count's largest at 0.001 and 0.0001 with
// and without a sign, with a gain of 1000 (a unit of 1 um), with an offset
// of -70 that keeps the sign, one below -50, and the two.
const char* const kWidestReadings[] = {
    "26.400000",       "10.050001",        "-57.655000",       "16777.215000",     "-16777.215000",
    "1677.721500",     "-1677.721500",     "16777215.000000",  "-16777285.000000", "-16777215.000000",
    "-888888888.888888", "16777.215001"};

TEST_F(Window, DisplayScaleEveryCharacterOfTheWidestReadingsShows) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  std::printf("scale %.2f: the display %d x %d px\n", value->devicePixelRatioF(), value->width(), value->height());
  for (const char* reading : kWidestReadings) {
    SCOPED_TRACE(reading);
    const Shown shown = ShownText(value, QString::fromLatin1(reading));
    ASSERT_FALSE(shown.ink.isEmpty()) << "nothing drawn";
    EXPECT_EQ(shown.ink, shown.inkWhole) << "the whole text's ink, in its place";
    EXPECT_EQ(shown.differ, 0);
    EXPECT_TRUE(shown.contents.contains(shown.ink)) << "clear of the frame";
    std::printf("  %-18s %d px font\n", reading, shown.fontSize);
  }
}

// The widest reading of all, "%f" of the most negative finite double (317
// characters, from a calibration of k = -1.8e308): no size holds it on one
// line, and it is broken over lines, every character drawn, clear of the
// frame. Each line's ink, found as a band of inked rows, is as wide as the
// line's own drawn alone.
TEST_F(Window, DisplayScaleAReadingNoSizeHoldsOnOneLineShowsWholeOverLines) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", -1.7976931348623157e308);
  const QString text = QString::fromLatin1(buffer);
  ASSERT_EQ(text.size(), 317);
  value->ShowReading(QString());
  const QImage empty = Grab(value);
  value->ShowReading(text);
  const QStringList lines = value->drawnLines();
  ASSERT_GT(lines.size(), 1);
  EXPECT_EQ(lines.join(QString()), text) << "every character, in its order";
  const QImage drawn = Grab(value);
  const Shown frame = ShownText(value, QStringLiteral("0"));
  const QRect ink = Ink(drawn, empty);
  EXPECT_TRUE(frame.contents.contains(ink)) << "clear of the frame";

  // The bands of rows with ink, top to bottom, and how far each reaches;
  // between two lines a row of little ink (at 125 % a line's lowest row
  // shades the one it shares with the next: a quarter of a full row's).
  std::vector<int> rowInk(static_cast<std::size_t>(drawn.height()), 0);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) rowInk[static_cast<std::size_t>(y)] += drawn.pixel(x, y) != empty.pixel(x, y);
  const int gap = *std::max_element(rowInk.begin(), rowInk.end()) / 3;
  std::vector<std::pair<int, int>> bands;  // left, right
  bool inBand = false;
  for (int y = 0; y < drawn.height(); ++y) {
    if (rowInk[static_cast<std::size_t>(y)] <= gap) {
      inBand = false;
      continue;
    }
    int left = drawn.width(), right = -1;
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != empty.pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
    if (!inBand) bands.emplace_back(left, right);
    bands.back() = {std::min(bands.back().first, left), std::max(bands.back().second, right)};
    inBand = true;
  }
  ASSERT_EQ(bands.size(), static_cast<std::size_t>(lines.size())) << "a band of ink per line";
  ReadingDisplay wide;
  wide.setFont(value->drawnFont());
  wide.setPalette(value->palette());
  wide.resize(value->width() * 4, value->height());
  const QImage emptyWide = Grab(&wide);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    wide.ShowReading(lines[i]);
    const QRect alone = Ink(Grab(&wide), emptyWide);
    EXPECT_LE(std::abs(bands[static_cast<std::size_t>(i)].first - alone.left()), 1) << "line " << i;
    EXPECT_LE(std::abs(bands[static_cast<std::size_t>(i)].second - alone.right()), 1) << "line " << i;
  }
  std::printf("scale %.2f: 317 characters on %lld lines in a %d px font\n", value->devicePixelRatioF(),
              static_cast<long long>(lines.size()), value->drawnFont().pixelSize());
}

// A reading that fits keeps the window's display font; a wider one shrinks
// it, and the next that fits has it back.
TEST_F(Window, DisplayScaleOnlyATextTooWideShrinksTheFont) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  const int size = d.displayFont().pixelSize();
  value->ShowReading("1.5");
  EXPECT_EQ(value->drawnFont().pixelSize(), size);
  value->ShowReading("16777215.000000");
  EXPECT_LT(value->drawnFont().pixelSize(), size);
  value->ShowReading("1.5");
  EXPECT_EQ(value->drawnFont().pixelSize(), size);
}

TEST_F(Window, DisplayScaleTheReadingShownIsTheReadingSentCharacterForCharacter) {
  // The 24-bit count's largest: 16777.215000 at the start-up resolution.
  StartSensor(16777215);
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  const QString sent = QStringLiteral("16777.215000");
  const auto shownOnScreen = [&] {
    const QRect area(value->mapTo(&d, QPoint(0, 0)), value->size());
    return d.screen()->grabWindow(d.winId(), area.x(), area.y(), area.width(), area.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  QApplication::processEvents();
  const QImage emptyOnScreen = shownOnScreen();
  // The focus starts in the port field; the operator types the port and
  // clicks 连接.
  auto* port = list(IDC_COMBO_PORT);
  ASSERT_TRUE(port->hasFocus());
  QTest::keyClicks(port, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(WaitForCommand());
  EXPECT_EQ(messages, QStringList{"connect success"});
  ASSERT_TRUE(WaitForDisplay(sent)) << display().toStdString();
  QApplication::processEvents();
  const QImage onScreen = shownOnScreen();
  const Shown shown = ShownText(value, sent);
  // What the window shows, not only what the widget draws when asked: the
  // same ink, to a device pixel (at 125 % the display stands at a
  // fractional device pixel of the window, and its glyphs' edges shade
  // otherwise than in the widget's own picture).
  ASSERT_EQ(onScreen.size(), emptyOnScreen.size());
  const QRect inkOnScreen = Ink(onScreen, emptyOnScreen);
  for (const auto& [edge, screen, drawn] : {std::tuple{"left", inkOnScreen.left(), shown.ink.left()},
                                            std::tuple{"right", inkOnScreen.right(), shown.ink.right()},
                                            std::tuple{"top", inkOnScreen.top(), shown.ink.top()},
                                            std::tuple{"bottom", inkOnScreen.bottom(), shown.ink.bottom()}})
    EXPECT_LE(std::abs(screen - drawn), 1) << "the ink's " << edge << " edge on screen";
  EXPECT_EQ(shown.ink, shown.inkWhole) << "the ink of every character of " << sent.toStdString();
  EXPECT_EQ(shown.differ, 0);
  EXPECT_TRUE(shown.contents.contains(shown.ink)) << "clear of the frame";
  std::printf("scale %.2f: %s in a %d px font in a %d px box\n", value->devicePixelRatioF(),
              sent.toLatin1().constData(), shown.fontSize, value->width());
}

}  // namespace
}  // namespace movra::ui
