// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QLocale>

class QTranslator;

namespace movra::ui {

// The platform settings the application starts Qt with, before its
// QApplication exists (MovraApp's constructor calls it first): on X, the
// window's pixels go over the connection, not through shared memory. A
// reading repaints small areas 20 times a second, and from shared memory
// every paint would first wait on a round trip to the X server until it
// has read the last one, where sending those few pixels costs less. A value
// the user set stays.
void ApplyPlatformDefaults();

// Qt's own texts (the save dialog, the message boxes' buttons, the edit
// menus) in the language of locale, from Qt's catalogues (Debian's
// qt6-translations-l10n), as the rest of the desktop shows them: installed
// on the application, which owns the translator returned. None for a
// language without a catalogue (English stays) or without the application.
QTranslator* InstallQtTranslations(const QLocale& locale);

// The application: name "Movra", the project's version (movra_version.h).
// InitInstance runs the main dialog modally; the program ends when the
// dialog does.
class MovraApp final : public QApplication {
  Q_OBJECT
 public:
  MovraApp(int& argc, char** argv);
  int InitInstance();
};

}  // namespace movra::ui
