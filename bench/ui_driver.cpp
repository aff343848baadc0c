// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window as an operator would: it waits idle, types the port,
// connects, and lets it poll. Prints the process's CPU time per second idle
// and polling (chart redraws included) and its peak RSS; can save a
// screenshot of the window, and one of the stale mark once the simulated
// sensor has been stopped. Used by bench/ui_bench and scripts/screenshot.
// With --floor it measures instead what Qt costs here without our window:
// an empty window whose 20x20 child a thread has repainted 20 times a
// second, the bound below which no Qt window can go on this machine.
#include <signal.h>
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "cpu_time.h"
#include "dialog_template.h"
#include "movra_app.h"
#include "movra_dlg.h"
#include "poster.h"
#include "reading_display.h"

namespace {

// Runs the event loop for ms and returns the CPU used, in percent of a core.
double RunFor(int ms) {
  const double cpu = CpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return (CpuSeconds() - cpu) / (ms / 1000.0) * 100.0;
}

// Runs the event loop until done() holds, for at most ms.
bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    RunFor(20);
  }
  return true;
}

bool Save(const QPixmap& image, const std::string& path) {
  if (image.save(QString::fromStdString(path))) return true;
  std::fprintf(stderr, "could not save %s\n", path.c_str());
  return false;
}

// The window with its open popups (a dropped list, a tooltip) drawn over it,
// where they show.
QPixmap WithPopups(QWidget& window) {
  QPixmap image = window.grab();
  QPainter painter(&image);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &window || !w->isVisible()) continue;
    if (w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) continue;
    painter.drawPixmap(window.mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
  }
  return image;
}

// Counts what the window's thread does while polling: passes of the event
// loop, repaints of the window and the paint events of its two views.
class PaintCounter : public QObject {
 public:
  long passes = 0, repaints = 0, displayPaints = 0, chartPaints = 0;
  QObject* window = nullptr;
  QObject* display = nullptr;
  QObject* chart = nullptr;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && watched == window) ++repaints;
    if (event->type() == QEvent::Paint && watched == display) ++displayPaints;
    if (event->type() == QEvent::Paint && watched == chart) ++chartPaints;
    return false;
  }
};

class Square final : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), (paints++ & 1) ? Qt::black : Qt::white);
  }
};

// The process's CPU per post, and the window thread's, over seconds of a
// thread posting 20 times a second to an empty window, which repaints its
// 20x20 child for each post or only wakes.
void Floor(int seconds, bool repaint) {
  QWidget window;
  window.resize(400, 300);
  auto* square = new Square(&window);
  square->setGeometry(20, 20, 20, 20);
  square->setAttribute(Qt::WA_OpaquePaintEvent);
  window.show();
  RunFor(500);
  movra::bench::Poster poster([square, repaint] {
    QMetaObject::invokeMethod(
        square, [square, repaint] { if (repaint) square->update(); }, Qt::QueuedConnection);
  });
  const double cpu = CpuSeconds(), thread = CpuSeconds(RUSAGE_THREAD);
  RunFor(seconds * 1000);
  const double used = CpuSeconds() - cpu, usedThread = CpuSeconds(RUSAGE_THREAD) - thread;
  const long n = poster.posts();
  poster.Stop();
  std::printf("an empty window, 20 posts a second, %s: %.3f ms per post, the window's thread %.3f ms\n",
              repaint ? "a 20x20 child repainted for each" : "nothing drawn", n ? used * 1000.0 / n : 0.0,
              n ? usedThread * 1000.0 / n : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, screenshot, staleScreenshot;
  int idleSeconds = 0, seconds = 10, floorSeconds = 0;
  pid_t simPid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--port") port = argv[i + 1];
    else if (arg == "--screenshot") screenshot = argv[i + 1];
    else if (arg == "--stale-screenshot") staleScreenshot = argv[i + 1];
    else if (arg == "--sim-pid") simPid = static_cast<pid_t>(std::atoi(argv[i + 1]));
    else if (arg == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    else if (arg == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (arg == "--floor") floorSeconds = std::atoi(argv[i + 1]);
  }
  if (floorSeconds > 0) {
    // Qt as the window runs it.
    movra::ui::ApplyPlatformDefaults();
    QApplication app(argc, argv);
    Floor(floorSeconds, false);
    Floor(floorSeconds, true);
    return 0;
  }
  if (port.empty() || (!staleScreenshot.empty() && simPid <= 0)) {
    std::fputs("usage: ui_driver --port PATH [--idle-seconds N] [--seconds N] [--screenshot FILE]\n"
               "                 [--stale-screenshot FILE --sim-pid PID]\n"
               "       ui_driver --floor SECONDS\n",
               stderr);
    return 2;
  }

  movra::ui::MovraApp app(argc, argv);
  movra::ui::MovraWindow::Options options;
  options.showMessage = [](QWidget*, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
  movra::ui::MovraWindow dlg(options);
  dlg.show();
  dlg.activateWindow();  // Xvfb has no window manager to do it
  RunFor(500);  // first paint

  if (idleSeconds > 0)
    std::printf("CPU idle before connecting: %.3f%% of a core (goal < 0.2%%)\n", RunFor(idleSeconds * 1000));

  using movra::ui::IDC_BTN_CONNECT;
  qobject_cast<QComboBox*>(dlg.control(movra::ui::IDC_COMBO_PORT))->setEditText(QString::fromStdString(port));
  // As the mouse does: the focus goes to the button, then the click.
  auto* connectButton = qobject_cast<QPushButton*>(dlg.control(IDC_BTN_CONNECT));
  connectButton->setFocus(Qt::MouseFocusReason);
  connectButton->click();
  if (!RunUntil([&] { return !dlg.commandRunning(); }, 10000)) {
    std::fputs("the connect did not end\n", stderr);
    return 1;
  }
  RunFor(1000);  // the chart fills
  PaintCounter counter;
  counter.window = &dlg;
  counter.display = dlg.control(movra::ui::IDC_EDIT_VALUE);
  counter.chart = dlg.control(movra::ui::IDC_CHART);
  for (QObject* watched : {counter.window, counter.display, counter.chart}) watched->installEventFilter(&counter);
  const auto pass = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                     [&counter] { ++counter.passes; });
  const std::uint64_t readingsBefore = dlg.engine().stats().readings;
  const double cpuBefore = CpuSeconds();
  const double threadBefore = CpuSeconds(RUSAGE_THREAD);
  const double polling = RunFor(seconds * 1000);
  const double cpuPolling = CpuSeconds() - cpuBefore;
  const double cpuWindowThread = CpuSeconds(RUSAGE_THREAD) - threadBefore;
  const auto stats = dlg.engine().stats();
  QObject::disconnect(pass);
  for (QObject* watched : {counter.window, counter.display, counter.chart}) watched->removeEventFilter(&counter);
  const std::uint64_t readingsDuring = stats.readings - readingsBefore;
  std::printf("CPU while polling:          %.3f%% of a core, chart redraw included (goal < 1.2%%)\n", polling);
  // The whole process's CPU (engine, link and window) over the readings it showed.
  std::printf("CPU per reading:            %.3f ms over %llu readings (goal < 0.6 ms)\n",
              readingsDuring ? cpuPolling * 1000.0 / static_cast<double>(readingsDuring) : 0.0,
              static_cast<unsigned long long>(readingsDuring));
  std::printf("  of which the window's thread: %.3f ms (drawing, the event loop)\n",
              readingsDuring ? cpuWindowThread * 1000.0 / static_cast<double>(readingsDuring) : 0.0);
  const double per = readingsDuring ? 1.0 / static_cast<double>(readingsDuring) : 0.0;
  std::printf("  per reading: %.2f passes of the event loop, %.2f repaints of the window (%.2f of the display,\n"
              "  %.2f of the chart)\n",
              counter.passes * per, counter.repaints * per, counter.displayPaints * per, counter.chartPaints * per);
  std::printf("readings shown:             %llu of %llu polls\n", static_cast<unsigned long long>(stats.readings),
              static_cast<unsigned long long>(stats.polls));
  std::printf("port losses, stale spells:   %llu, %llu\n", static_cast<unsigned long long>(stats.portLosses),
              static_cast<unsigned long long>(stats.staleSpells));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS:                   %.1f MiB\n", usage.ru_maxrss / 1024.0);

  if (!screenshot.empty()) {
    // With the new parity list dropped down, its items whole.
    auto* parity = qobject_cast<QComboBox*>(dlg.control(movra::ui::IDC_COMBO_NEWPARITY));
    parity->showPopup();
    RunFor(300);
    const bool saved = Save(WithPopups(dlg), screenshot);
    parity->hidePopup();
    if (!saved) return 1;
    std::printf("screenshot:                 %s\n", screenshot.c_str());
  }
  if (!staleScreenshot.empty()) {
    // The sensor stops while connected: the port hangs up, the last reading
    // stays and is marked, its tooltip says since when.
    ::kill(simPid, SIGTERM);
    auto* display = qobject_cast<movra::ui::ReadingDisplay*>(dlg.control(movra::ui::IDC_EDIT_VALUE));
    if (!RunUntil([&] { return display->stale(); }, 5000)) {
      std::fputs("the reading was not marked stale\n", stderr);
      return 1;
    }
    const QPoint at = display->mapToGlobal(QPoint(display->width() / 3, display->height() - 4));
    QToolTip::showText(at, display->toolTip(), display);
    RunFor(500);
    if (!Save(WithPopups(dlg), staleScreenshot)) return 1;
    std::printf("stale screenshot:           %s\n", staleScreenshot.c_str());
  }
  dlg.done(0);
  return 0;
}
