// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_app.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "movra_dlg.h"
#include "movra_version.h"
#include "stop_signals.h"

namespace movra::ui {
namespace {

// Prepares the Qt application and runs its main window as a modal dialog. The environment must be
// set before QApplication is constructed, so argc passes through a helper that does this while the
// base class's arguments are evaluated. Translations, names and the icon follow.
int& WithPlatformDefaults(int& argc) {
  ApplyPlatformDefaults();
  return argc;
}

}  // namespace

void ApplyPlatformDefaults() {
  // A value the user has set, even an empty one, is kept.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

// Null without an application or a fitting translation; otherwise the application owns the
// translator.
QTranslator* InstallQtTranslations(const QLocale& locale) {
  if (!QCoreApplication::instance()) return nullptr;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

MovraApp::MovraApp(int& argc, char** argv) : QApplication(WithPlatformDefaults(argc), argv) {
  InstallQtTranslations(QLocale::system());
  setApplicationName(QStringLiteral("Movra"));
  setApplicationVersion(QString::fromLatin1(kVersion));
  setDesktopFileName(QStringLiteral("movra"));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/res/movra-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
}

int MovraApp::InitInstance() {
  MovraWindow dlg;
  // Declared after dlg, so it is destroyed before the window it was given.
  const StopSignals stop(&dlg);  // SIGHUP, SIGTERM, SIGINT: as the close box
  dlg.exec();  // its result does not matter: the program ends with the dialog
  return 0;
}

}  // namespace movra::ui
