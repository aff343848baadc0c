// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_store_qt.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace movra::ui {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::unique_ptr<QSettings> Open(const QString& file) {
  if (file.isEmpty())
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Movra"),
                                       QStringLiteral("Movra"));
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The value of name in the INI file's general part as the file holds it:
// the rest of its line after '=', without the blanks round it; nullopt when
// no line of the file has that key. Qt's reading would change a hand-edited
// value in silence (lower=9.97;upper=10.05 loses all after the ';', a
// comment; lower-tol=\-0.03 loses its backslash, an escape), and what it
// reads would be judged by.
std::optional<std::string> AsTheFileHoldsIt(const QString& file, std::string_view name) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray key(name.data(), static_cast<qsizetype>(name.size()));
  bool general = true;  // lines before any section are the general part's
  std::optional<std::string> value;
  while (!in.atEnd()) {
    const QByteArray line = in.readLine().trimmed();
    if (line.startsWith('[')) {
      general = line == "[General]";
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!general || equals < 0 || line.left(equals).trimmed() != key) continue;
    QByteArray text = line.mid(equals + 1).trimmed();
    // Qt writes a text with blanks or '=' in quotes, and escapes within
    // them only '"' and '\\', which no tolerance text holds.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) {
      const QByteArray inner = text.mid(1, text.size() - 2);
      if (!inner.contains('"') && !inner.contains('\\')) text = inner;
    }
    value = text.toStdString();  // the last, as Qt takes it
  }
  return value;
}

}  // namespace

std::optional<std::string> QtSettingsStore::Load(std::string_view name) {
  const auto settings = Open(m_file);
  const QString key = Q(name);
  if (!settings->contains(key)) return std::nullopt;
  // The text as the file holds it: one that Qt would read otherwise is
  // then refused by the dialog as any unreadable tolerance is. What Store
  // wrote reads back the same either way.
  if (auto raw = AsTheFileHoldsIt(settings->fileName(), name)) return raw;
  const QVariant value = settings->value(key);
  // An ini value with a comma, typed by hand, reads as a list: joined
  // again, the dialog sees the text as it stands (and says what a comma
  // does in a number).
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
}

std::string QtSettingsStore::Unreadable(std::string_view) {
  // A file that is no settings file (random bytes) reads as one with no
  // tolerance, or none at all: QSettings says so only for some. Text
  // holds no NUL, no other control than tab and line ends, and is UTF-8.
  const auto settings = Open(m_file);
  settings->contains(QStringLiteral("-"));  // read now
  bool text = settings->status() != QSettings::FormatError;
  QFile file(settings->fileName());
  if (text && file.open(QIODevice::ReadOnly)) {
    const QByteArray head = file.read(1 << 20);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(head);  // hasError() tells after the decoding
    text = !utf8.hasError() && std::none_of(head.begin(), head.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
  }
  return text ? std::string() : settings->fileName().toStdString() + " is no settings file";
}

bool QtSettingsStore::Store(std::string_view name, std::string_view text) {
  const auto settings = Open(m_file);
  settings->setValue(Q(name), Q(text));
  // QSettings writes through a new file that then takes the old one's
  // name, so the file is never cut.
  settings->sync();
  return settings->status() == QSettings::NoError;
}

}  // namespace movra::ui
