// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge panel's pictures in the Qt window, offscreen: the histogram and
// the run chart of known cases read back from their drawn pixels, the
// pictures following the readings of the simulated sensor, the pointer
// over the run chart naming its taken reading, and the report's button.
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <fstream>
#include <iterator>

#include "gauge_panel_dlg.h"
#include "gauge_pictures.h"
#include "picture_pixels.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

test::PixelImage PixelsOf(QWidget* widget) {
  // One widget pixel a pixel, whatever the screen's ratio.
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return {image.width(), image.height(), [image](int x, int y) {
            const QRgb p = image.pixel(x, y);
            return gauge::Rgb{static_cast<unsigned char>(qRed(p)), static_cast<unsigned char>(qGreen(p)),
                              static_cast<unsigned char>(qBlue(p))};
          }};
}

class WindowGaugePictures : public Window {
 protected:
  GaugePanelWindow& panel() { return dlg->gaugePanel(); }
  template <class T>
  T* inPanel(int id) {
    return qobject_cast<T*>(panel().control(id));
  }
  void Key(QWidget* window, Qt::Key k) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, k);
  }
  void Remember(const char* tolerance) {
    QSettings settings(options.settingsFile, QSettings::IniFormat);
    settings.setValue("GaugeTolerance", tolerance);
    settings.sync();
  }
};

TEST_F(WindowGaugePictures, TheHistogramAndTheRunChartDrawWhatTheirNumbersSay) {
  MovraWindow& d = Open();
  Key(&d, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel()));
  panel().ShowHistogram(test::KnownHistogram());
  test::ExpectKnownHistogram(PixelsOf(panel().histogram()));
  panel().ShowRunChart(test::KnownRunChart());
  test::ExpectKnownRunChart(PixelsOf(panel().runChart()));
}

TEST_F(WindowGaugePictures, ThePicturesFollowTheReadingsAndThePointerNamesATakenReading) {
  Remember("nominal=12.000 lower-tol=-0.100 upper-tol=+0.100");
  StartSensor(12000);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.000000"));
  Key(&d, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  const std::int32_t counts[] = {12010, 12150, 11850};
  const char* shown[] = {"12.010000", "12.150000", "11.850000"};
  for (int i = 0; i < 3; ++i) {
    sensor->SetFixedCount(counts[i]);
    ASSERT_TRUE(WaitForDisplay(shown[i]));
    Key(&panel(), Qt::Key_F9);
  }
  // Within, above, below: the run chart's marks, read off the screen.
  const test::PixelImage chart = PixelsOf(panel().runChart());
  std::vector<int> lineRows;
  for (int y = 0; y < chart.height; ++y)
    if (test::RowCount(chart, y, gauge::kOutsideColour) >= chart.width / 4) lineRows.push_back(y);
  const auto within = test::Blobs(chart, gauge::kWithinColour);
  const auto outside = test::Blobs(chart, gauge::kOutsideColour, lineRows);
  ASSERT_EQ(within.size(), 1u);
  ASSERT_EQ(outside.size(), 2u);

  // The operator points at the second mark: the status line names it.
  auto* note = inPanel<QLabel>(IDC_GAUGE_POINT_NOTE);
  QTest::mouseMove(panel().runChart(), QPoint(static_cast<int>(outside[0].cx), static_cast<int>(outside[0].cy)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return note->text().startsWith("2: "); }, 1000)) << note->text().toStdString();
  EXPECT_TRUE(note->text().endsWith(" 12.150000 above")) << note->text().toStdString();
  QTest::mouseMove(panel().runChart(), QPoint(static_cast<int>(within[0].cx), static_cast<int>(within[0].cy)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->text().startsWith("1: "); }, 1000)) << note->text().toStdString();
  QTest::mouseMove(panel().runChart(), QPoint(1, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return note->text().isEmpty(); }, 1000)) << "off the axes, nothing named";

  // The histogram counts the readings the statistics count: bars within
  // and hatched ones beyond both limits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return inPanel<QLabel>(IDC_GAUGE_BELOW)->text().toInt() > 0; }, 3000));
  const test::PixelImage bars = PixelsOf(panel().histogram());
  EXPECT_FALSE(test::ColumnRuns(bars, gauge::kWithinColour, 2, bars.height).empty());
  EXPECT_GE(test::ColumnRuns(bars, gauge::kOutsideColour, 2, bars.height / 2).size(), 2u);
}

TEST_F(WindowGaugePictures, TheReportButtonWritesTheReport) {
  const std::string path = (dir / "report.html").string();
  QString suggested;
  options.gaugePanel.askSaveReportName = [&](QWidget*, const QString& name) {
    suggested = name;
    return QString::fromStdString(path);
  };
  Remember("lower=12.000 upper=12.500");
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Key(&d, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  Key(&panel(), Qt::Key_F9);
  QTest::mouseClick(inPanel<QPushButton>(IDC_GAUGE_REPORT), Qt::LeftButton);
  EXPECT_TRUE(suggested.startsWith("report-")) << suggested.toStdString();
  std::ifstream in(path, std::ios::binary);
  const std::string html{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("<td>12.345000</td>"), std::string::npos);
  EXPECT_EQ(inPanel<QLabel>(IDC_GAUGE_LIST_NOTE)->text().toStdString(), "report saved to " + path);
}

}  // namespace
}  // namespace movra::ui
