// SPDX-License-Identifier: GPL-3.0-or-later
// The large display: digits in the normal text colour, drawn as a read-only
// line edit draws them, the font as Windows makes it, how much of a long
// reading shows, the stale mark, and what a reading's partial repaint of
// the display and the chart leaves on screen.
#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>
#include <atomic>
#include <cmath>
#include <memory>

#include "reading_display.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// The contrast ratio of two colours as WCAG 2 defines it: 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage Render(ReadingDisplay* field, const QString& text) {
  field->setText(text);
  return field->grab().toImage();
}

int PixelsOf(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == colour;
  return n;
}

// Where a text's ink lies: the pixels that differ from the empty field.
QRect Ink(const QImage& image, const QImage& empty) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != empty.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// How many leading characters of text the field shows whole: those whose
// ink all shows, as it does in a field of the same height four times as
// wide.
int CharactersShown(ReadingDisplay* field, const QString& text) {
  ReadingDisplay wide;
  wide.setFont(field->font());
  wide.resize(field->width() * 4, field->height());
  const QImage emptyField = Render(field, QString()), emptyWide = Render(&wide, QString());
  int shown = 0;
  for (int k = 1; k <= text.size(); ++k) {
    if (Ink(Render(field, text.left(k)), emptyField) != Ink(Render(&wide, text.left(k)), emptyWide)) break;
    shown = k;
  }
  field->clear();
  return shown;
}

ReadingDisplay* Display(MovraWindow& d) { return qobject_cast<ReadingDisplay*>(d.control(IDC_EDIT_VALUE)); }

TEST_F(Window, TheDigitsAreDrawnInTheTextColourLegibly) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  ASSERT_NE(value, nullptr);
  const QColor face = d.palette().color(QPalette::Window);
  const QColor text = d.palette().color(QPalette::Active, QPalette::Text);
  EXPECT_EQ(value->textColour(), text);
  value->ShowReading("12.345000");
  const QImage image = value->grab().toImage();
  // Heavy digits have solid cores in exactly the text colour, where the
  // disabled grey had none.
  EXPECT_GT(PixelsOf(image, text), 200);
  EXPECT_EQ(QColor(image.pixel(image.width() / 2, 4)), face) << "behind the digits the dialog's face, as before";
  EXPECT_GE(Contrast(text, face), 7.0);
  // Each mark's colour is legible, and the grey of a stale reading stands
  // apart from the plain digits as from both judgements.
  for (const QColor& mark :
       {ReadingDisplay::WithinColour(), ReadingDisplay::OutsideColour(), ReadingDisplay::StaleColour()})
    EXPECT_GE(Contrast(mark, face), 4.5) << mark.name().toStdString();
  EXPECT_GE(Contrast(ReadingDisplay::StaleColour(), text), 3.0);
  EXPECT_EQ(ReadingDisplay::StaleColour().hsvSaturation(), 0) << "grey: no judgement's hue";

  // Closed to the operator: no focus, no typing.
  QTest::mouseDClick(value, Qt::LeftButton, {}, value->rect().center());
  EXPECT_NE(d.focusWidget(), value);
  TypeText(value, "7");
  EXPECT_EQ(value->text(), "12.345000");
}

// What the display draws is what a read-only line edit of its font, colours
// and size shows, for every kind of text it gets: the stale mark's and the
// judgements' colours, a long reading in the smaller font that holds it, a
// character its own placement leaves to the text layout.
TEST_F(Window, TheDisplayShowsWhatAReadOnlyLineEditShows) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  QLineEdit edit;
  edit.setReadOnly(true);
  edit.setFocusPolicy(Qt::NoFocus);
  edit.setFont(value->font());
  edit.resize(value->size());
  struct Case {
    const char* text;
    dialog::DisplayJudgement judgement;
  };
  for (const Case& c : {Case{"", dialog::DisplayJudgement::None}, Case{"12.345000", dialog::DisplayJudgement::None},
                        Case{"-12.345000", dialog::DisplayJudgement::Within},
                        Case{"-1234567.891000", dialog::DisplayJudgement::Outside},
                        Case{"0.000000", dialog::DisplayJudgement::Stale},
                        Case{"7 µm", dialog::DisplayJudgement::None}}) {
    value->ShowMark(c.judgement, QString());
    value->ShowReading(QString::fromUtf8(c.text));
    edit.setPalette(value->palette());
    edit.setFont(value->drawnFont());
    const QImage drawn = value->grab().toImage().convertToFormat(QImage::Format_RGB32);
    edit.setText(QString::fromUtf8(c.text));
    edit.setCursorPosition(0);  // shown from its start
    const QImage shown = edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn, shown) << c.text;
  }
}

// Each reading repaints only the glyphs that changed and the chart only
// where its old and new line run; what the window then shows is what a
// whole repaint of each draws.
TEST_F(Window, AfterEachReadingTheWindowShowsWhatAWholeRepaintDraws) {
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  QWidget* chart = d.control(IDC_CHART);
  const auto shown = [&](QWidget* w) {
    const QRect area(w->mapTo(&d, QPoint(0, 0)), w->size());
    return d.screen()->grabWindow(d.winId(), area.x(), area.y(), area.width(), area.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  const auto whole = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  // Whole histories one after another, so that a line also shrinks: a
  // wave, one beyond the top and the bottom, a low ramp, a flat line, and
  // one as far beyond both as a calibration may put a reading.
  std::array<History, 5> histories{};
  for (int i = 0; i < kHistorySize; ++i) {
    histories[0][static_cast<std::size_t>(i)] = 12.0 * std::sin(i / 3.0);
    histories[1][static_cast<std::size_t>(i)] = i % 2 ? 40.0 : -40.0;
    histories[2][static_cast<std::size_t>(i)] = -20.0 + i * 0.2;
    histories[4][static_cast<std::size_t>(i)] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1e300 : -1.7e308;
  }
  std::size_t step = 0;
  for (const char* text : {"12.345000", "12.345001", "12.345111", "-2.345111", "102.345111", "1.000000", "",
                           "9.999999", "11.111111", "1.1", "7 µm", "-0.000001"}) {
    const History& history = histories[step++ % histories.size()];
    ShownReading r;
    r.text = text;
    r.history = history;
    static_cast<IDialogView&>(d).ShowReading(r);
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(value), chart}) {
      const QImage onScreen = shown(w), drawn = whole(w);
      ASSERT_EQ(onScreen.size(), drawn.size());
      EXPECT_EQ(onScreen, drawn) << "after " << text << (w == chart ? ", the chart" : ", the display");
    }
  }
}

TEST_F(Window, TheFontIsAsWindowsMakesItAndShowsMoreOfALongReading) {
  MovraWindow& d = Open();
  const QFont& font = d.displayFont();
  // A height of 60 is the cell's: the largest em whose ascent + descent
  // comes to no more than 60 px.
  EXPECT_LE(QFontMetrics(font).height(), 60);
  QFont larger = font;
  larger.setPixelSize(font.pixelSize() + 1);
  EXPECT_GT(QFontMetrics(larger).height(), 60);
  EXPECT_EQ(QFontMetrics(font).averageCharWidth(), 20);
  EXPECT_EQ(font.weight(), 1000);

  ReadingDisplay* value = Display(d);
  const int shown = CharactersShown(value, "-12.345000");
  RecordProperty("characters_shown", shown);
  std::printf("characters of -12.345000 shown whole: %d\n", shown);
  EXPECT_GE(shown, 7) << "\"-12.345\" at least, as with the 60 px em before";
  // Top to bottom the digits show whole, clear of the frame.
  const QImage empty = Render(value, QString());
  const QRect ink = Ink(Render(value, "-12.345000"), empty);
  const int frame = value->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, value);
  EXPECT_GT(ink.top(), frame);
  EXPECT_LT(ink.bottom(), value->height() - 1 - frame);
}

TEST_F(Window, TheStaleMarkComesAfterThreeEmptyPollsAndGoesWithTheNextReading) {
  StartSensor(12345);
  // The sensor's thread writes it until the fixture stops the sensor.
  auto lastServed = std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(0);
  sensor->SetServedLog(
      [lastServed](std::int32_t) { *lastServed = std::chrono::steady_clock::now().time_since_epoch().count(); });
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  EXPECT_FALSE(value->stale());
  EXPECT_TRUE(value->toolTip().isEmpty());

  sim::SimFaults silent;
  silent.silent = true;
  sensor->SetFaults(silent);
  const std::uint64_t timeoutsBefore = d.engine().stats().timeouts;
  ASSERT_TRUE(QTest::qWaitFor([&] { return value->stale(); }, 3000));
  const auto markedAfter = std::chrono::steady_clock::now() -
                           std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastServed->load()));
  EXPECT_GE(markedAfter, 600ms) << "not before 600 ms without a reading";
  EXPECT_GE(d.engine().stats().timeouts - timeoutsBefore, 2u);
  EXPECT_EQ(display(), "12.345000") << "the last reading stays, marked";

  const QString note =
      "no answer since " +
      QDateTime::fromMSecsSinceEpoch(
          std::chrono::duration_cast<std::chrono::milliseconds>(d.engine().staleSince().time_since_epoch()).count())
          .toString("HH:mm:ss");
  EXPECT_EQ(value->toolTip(), note);
  EXPECT_EQ(value->accessibleDescription(), note);
  const QImage marked = value->grab().toImage();
  EXPECT_GT(PixelsOf(marked, ReadingDisplay::StaleColour()), 200) << "grey, not a judgement's red";
  EXPECT_EQ(PixelsOf(marked, value->textColour()), 0);
  // The tooltip shows: the display is an enabled widget.
  QHelpEvent help(QEvent::ToolTip, value->rect().center(), value->mapToGlobal(value->rect().center()));
  QApplication::sendEvent(value, &help);
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000));
  EXPECT_EQ(QToolTip::text(), note);
  QToolTip::hideText();

  sensor->SetFaults({});
  sensor->SetFixedCount(2000);
  ASSERT_TRUE(WaitForDisplay("2.000000"));
  EXPECT_FALSE(value->stale());
  EXPECT_TRUE(value->toolTip().isEmpty());
  EXPECT_TRUE(value->accessibleDescription().isEmpty());
  EXPECT_GT(PixelsOf(value->grab().toImage(), value->textColour()), 200);
}

TEST_F(Window, AConnectAtTheWrongBaudRateIsMarked) {
  StartSensor(12345);
  MovraWindow& d = Open();
  ReadingDisplay* value = Display(d);
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Pick(IDC_COMBO_BAUD, 0);  // 9600; the sensor is at 38400
  messages.clear();
  ConnectToSensor();
  EXPECT_EQ(messages, QStringList{"connect success"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return value->stale(); }, 3000));
  EXPECT_EQ(display(), "12.345000");
  EXPECT_TRUE(value->toolTip().startsWith("no answer since "));
}

}  // namespace
}  // namespace movra::ui
