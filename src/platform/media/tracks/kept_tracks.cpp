/*
 * Keeps a channel's three track positions as one group of an INI settings file, under the trimmed,
 * percent-encoded address. Positions count from 0 in memory and from 1 on disk. Subtitles may also
 * be off, which is -1 in memory and the word "off" on disk. Loading is all or nothing, so callers
 * never get a half-filled choice.
 */
#include "platform/media/tracks/kept_tracks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

// An address holds '/' and '\\', which the settings file reads as groups: it goes in encoded.
QString groupOf(const QString& address) {
    return QStringLiteral("tracks/") +
           QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed()));
}

// Written from 1 ("programme=2" is the second), as a viewer counts them.
std::optional<int> position(const QSettings& file, const QString& key, bool offAllowed) {
    const QString text = file.value(key).toString().trimmed();
    if (offAllowed && text == QLatin1String("off")) return -1;
    bool ok = false;
    const int n = text.toInt(&ok);
    // A missing key reads as empty text, which toInt refuses, so absent, non-numeric, zero and
    // negative values all end here. "2" passes and comes back as 1.
    if (!ok || n < 1) return std::nullopt;
    return n - 1;
}

}  // namespace

std::optional<KeptTracks> loadKeptTracks(const QString& path, const QString& address) {
    if (path.isEmpty() || address.trimmed().isEmpty()) return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(groupOf(address));
    const auto programme = position(file, QStringLiteral("programme"), false);
    const auto sound = position(file, QStringLiteral("sound"), false);
    const auto subtitle = position(file, QStringLiteral("subtitle"), true);
    if (!programme || !sound || !subtitle) return std::nullopt;
    return KeptTracks{*programme, *sound, *subtitle};
}

bool saveKeptTracks(const QString& path, const QString& address, const KeptTracks& kept) {
    if (path.isEmpty() || address.trimmed().isEmpty()) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(groupOf(address));
    file.setValue(QStringLiteral("programme"), kept.programme + 1);
    file.setValue(QStringLiteral("sound"), kept.sound + 1);
    file.setValue(QStringLiteral("subtitle"),
                  kept.subtitle < 0 ? QStringLiteral("off") : QString::number(kept.subtitle + 1));
    file.endGroup();
    // Writes now rather than in the destructor, so that status() below can tell whether the write
    // worked.
    file.sync();
    return file.status() == QSettings::NoError;
}
