// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window as an operator would: it waits idle, types the port,
// connects, and lets it poll. Prints the process's CPU time per second idle
// and polling (chart redraws included) and its peak RSS; can save a
// screenshot of the window. Used by bench/ui_bench and scripts/screenshot.
#include <sys/resource.h>

#include <QComboBox>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpu_time.h"
#include "dialog_template.h"
#include "movra_app.h"
#include "movra_dlg.h"

namespace {


// Runs the event loop for ms and returns the CPU used, in percent of a core.
double RunFor(int ms) {
  const double cpu = CpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return (CpuSeconds() - cpu) / (ms / 1000.0) * 100.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port, screenshot;
  int idleSeconds = 0, seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--port") port = argv[i + 1];
    else if (arg == "--screenshot") screenshot = argv[i + 1];
    else if (arg == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    else if (arg == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  if (port.empty()) {
    std::fputs("usage: ui_driver --port PATH [--idle-seconds N] [--seconds N] [--screenshot FILE]\n", stderr);
    return 2;
  }

  movra::ui::CMovraApp app(argc, argv);
  movra::ui::CMovraDlg::Options options;
  options.showMessage = [](QWidget*, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
  movra::ui::CMovraDlg dlg(options);
  dlg.show();
  RunFor(500);  // first paint

  if (idleSeconds > 0)
    std::printf("CPU idle before connecting: %.3f%% of a core (goal < 0.5%%)\n", RunFor(idleSeconds * 1000));

  qobject_cast<QComboBox*>(dlg.control(movra::ui::IDC_COMBO_PORT))->setEditText(QString::fromStdString(port));
  dlg.OnBnClickedConnect();
  RunFor(1000);  // the chart fills
  const double polling = RunFor(seconds * 1000);
  const auto stats = dlg.engine().stats();
  std::printf("CPU while polling:          %.3f%% of a core, chart redraw included (goal < 5%%)\n", polling);
  std::printf("readings shown:             %llu of %llu polls\n", static_cast<unsigned long long>(stats.readings),
              static_cast<unsigned long long>(stats.polls));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS:                   %.1f MiB\n", usage.ru_maxrss / 1024.0);

  if (!screenshot.empty()) {
    if (!dlg.grab().save(QString::fromStdString(screenshot))) {
      std::fprintf(stderr, "could not save %s\n", screenshot.c_str());
      return 1;
    }
    std::printf("screenshot:                 %s\n", screenshot.c_str());
  }
  dlg.done(0);
  return 0;
}
