// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_store_qt.h"

#include <QSettings>
#include <QStringList>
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

}  // namespace

std::optional<std::string> QtSettingsStore::Load(std::string_view name) {
  const auto settings = Open(m_file);
  const QString key = Q(name);
  if (!settings->contains(key)) return std::nullopt;
  const QVariant value = settings->value(key);
  // An ini value with a comma, typed by hand, reads as a list: joined
  // again, the dialog sees the text as it stands (and says what a comma
  // does in a number).
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
  return value.toString().toStdString();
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
