// SPDX-License-Identifier: GPL-3.0-or-later
// docs/screenshot-gauge.png for scripts/screenshot (not a test): the window
// on a screen (Xvfb), against the simulated sensor in this process, with a
// tolerance of 10.000 -0.030/+0.050. The operator takes readings while the
// part turns; then the picture: the window with its display green (within)
// and its tooltip, beneath it the display red (above upper limit) with its
// tooltip, and beside them the gauge panel with its statistics, the
// readings taken, the histogram and the run chart.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "dialog_template.h"
#include "movra_app.h"
#include "movra_dlg.h"
#include "reading_display.h"
#include "simulated_sensor.h"

namespace {

using namespace movra;
using namespace movra::dialog;

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    RunFor(20);
  }
  return true;
}

// The tooltip on the screen, if one shows.
QWidget* Tooltip() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::ToolTip) return w;
  return nullptr;
}

// The window with its tooltip drawn over it, where it shows.
QPixmap WithTooltip(QWidget& window) {
  QPixmap image = window.grab();
  if (QWidget* tip = Tooltip()) {
    QPainter painter(&image);
    painter.drawPixmap(window.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0))), tip->grab());
  }
  return image;
}

// The display's tooltip, as the mouse resting on it shows it.
void ShowTooltip(movra::ui::ReadingDisplay* display) {
  QToolTip::hideText();
  RunFor(100);
  QToolTip::showText(display->mapToGlobal(QPoint(display->width() / 3, display->height() - 4)), display->toolTip(),
                     display);
  RunFor(400);
}

// The display and its tooltip where they stand, on the window's face.
QPixmap DisplayWithTooltip(QWidget& window, QWidget* display) {
  QWidget* tip = Tooltip();
  QRect box = display->geometry();
  const QRect tipBox = tip ? QRect(window.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0))), tip->size()) : QRect();
  box = (box | tipBox).adjusted(-6, -6, 6, 6);
  QPixmap image(box.size());
  image.fill(window.palette().color(QPalette::Window));
  QPainter painter(&image);
  painter.drawPixmap(display->geometry().topLeft() - box.topLeft(), display->grab());
  if (tip) painter.drawPixmap(tipBox.topLeft() - box.topLeft(), tip->grab());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ui_gauge_snapshot OUT.png\n", stderr);
    return 2;
  }
  movra::ui::MovraApp app(argc, argv);
  // The settings, kbVal.txt and records of this run alone, removed after.
  struct Scratch {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("movra-gauge-shot-" + std::to_string(QCoreApplication::applicationPid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } scratchDir;
  const std::filesystem::path& scratch = scratchDir.path;
  int status = 1;
  {
    sim::SimSettings sensorSettings;
    sensorSettings.fixedCount = 10012;
    sim::SimulatedSensor sensor(sensorSettings);
    if (!sensor.Start()) {
      std::fputs("no pty for the simulated sensor\n", stderr);
      return 1;
    }
    movra::ui::MovraWindow::Options options;
    options.settingsFile = QString::fromStdString((scratch / "Movra.conf").string());
    options.engine.calibrationPath = (scratch / "kbVal.txt").string();
    options.engine.recordDirectory = scratch.string();
    options.showMessage = [](QWidget*, const QString&) {};
    movra::ui::MovraWindow dlg(options);
    dlg.move(0, 0);
    dlg.show();
    dlg.activateWindow();  // Xvfb has no window manager to do it
    RunFor(300);

    auto* port = qobject_cast<QComboBox*>(dlg.control(IDC_COMBO_PORT));
    port->setEditText(QString::fromStdString(sensor.portPath()));
    qobject_cast<QPushButton*>(dlg.control(IDC_BTN_CONNECT))->click();
    auto* display = qobject_cast<movra::ui::ReadingDisplay*>(dlg.control(IDC_EDIT_VALUE));
    if (!RunUntil([&] { return !dlg.commandRunning() && display->text() == "10.012000"; }, 10000)) {
      std::fputs("no reading came\n", stderr);
      return 1;
    }

    dlg.dialog().OnKey(kKeyF2);
    movra::ui::GaugePanelWindow& panel = dlg.gaugePanel();
    panel.move(dlg.frameGeometry().right() + 1, 0);
    for (const auto& [id, text] : {std::pair{IDC_GAUGE_NOMINAL, "10.000"}, std::pair{IDC_GAUGE_LOWER_TOL, "-0.030"},
                                   std::pair{IDC_GAUGE_UPPER_TOL, "+0.050"}})
      qobject_cast<QLineEdit*>(panel.control(id))->setText(QString::fromUtf8(text));
    qobject_cast<QPushButton*>(panel.control(IDC_GAUGE_APPLY))->click();

    // A turning part: the reading wanders about 10.015 (sigma 0.012, a
    // fixed sequence), and the operator takes every third and those outside.
    std::mt19937 random(7);
    std::normal_distribution<double> wander(10015, 12);
    for (int i = 0; i < 45; ++i) {
      const int count = static_cast<int>(std::lround(wander(random)));
      sensor.SetFixedCount(count);
      const QString text = QString::number(count / 1000.0, 'f', 6);
      RunUntil([&] { return display->text() == text; }, 3000);
      RunFor(60);
      if (i % 3 == 0 || count > 10050 || count < 9970) dlg.dialog().OnKey(kKeyF9);
    }
    sensor.SetFixedCount(10012);
    RunUntil([&] { return display->text() == "10.012000"; }, 3000);
    RunFor(300);
    dlg.activateWindow();
    ShowTooltip(display);
    const QPixmap window = WithTooltip(dlg);
    const QPixmap within = DisplayWithTooltip(dlg, display);

    sensor.SetFixedCount(10063);
    RunUntil([&] { return display->text() == "10.063000"; }, 3000);
    RunFor(300);
    ShowTooltip(display);
    const QPixmap above = DisplayWithTooltip(dlg, display);
    QToolTip::hideText();
    RunFor(400);  // the statistics come to the panel
    const QPixmap panelImage = panel.grab();

    // The window, beneath it its display within and above side by side, and
    // the panel beside them.
    const int gap = 8;
    const int left = std::max(window.width(), within.width() + gap + above.width());
    const int width = left + gap + panelImage.width();
    const int height = std::max(window.height() + gap + std::max(within.height(), above.height()), panelImage.height());
    QPixmap picture(width, height);
    picture.fill(dlg.palette().color(QPalette::Window).darker(115));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(0, window.height() + gap, within);
    painter.drawPixmap(within.width() + gap, window.height() + gap, above);
    painter.drawPixmap(left + gap, 0, panelImage);
    painter.end();
    status = picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    if (status) std::fprintf(stderr, "could not save %s\n", argv[1]);
    dlg.done(0);
  }
  return status;
}
