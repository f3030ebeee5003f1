/*
 * Keeps volume and mute in an INI file between runs. Loading starts from the caller's fallback and
 * replaces just the values it can read, so one bad entry does not spoil the other.
 */
#include "player/rules/volume_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kVolumeKey = QStringLiteral("player/volume");
const QString kMutedKey = QStringLiteral("player/muted");
}  // namespace

QString volumeSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/player.ini");
}

VolumeSetting loadVolumeSetting(const QString& path, const VolumeSetting& fallback) {
    VolumeSetting setting = fallback;
    if (!QFileInfo(path).isFile()) return setting;
    const QSettings file(path, QSettings::IniFormat);
    bool ok = false;
    const int volume = file.value(kVolumeKey).toInt(&ok);
    // A stored 130 becomes 100; a missing or non-numeric entry leaves ok false and the fallback in
    // place.
    if (ok) setting.volume = qBound(0, volume, 100);
    const QString muted = file.value(kMutedKey).toString().trimmed().toLower();
    if (muted == QLatin1String("true")) setting.muted = true;
    if (muted == QLatin1String("false")) setting.muted = false;
    return setting;
}

bool saveVolumeSetting(const QString& path, const VolumeSetting& setting) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kVolumeKey, setting.volume);
    file.setValue(kMutedKey, setting.muted);
    // Writes the file now, so that the status read next includes a failure to write.
    file.sync();
    return file.status() == QSettings::NoError;
}
