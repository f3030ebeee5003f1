/*
 * Turns a channel's name, its start time and the engine's container format into a file name, and
 * builds the texts shown while recording and when it stops. The functions keep no state and touch
 * no file; Recorder and ChannelRecording call them.
 */
#include "platform/media/recording/recording_rules.h"

#include <QRegularExpression>

namespace {
constexpr int kLongestName = 100;
}  // namespace

QString safeChannelFileName(const QString& channel) {
    QString name;
    name.reserve(channel.size());
    for (const QChar c : channel) {
        // Format characters are invisible ones, such as zero-width joiners and direction marks.
        const bool refused = c.unicode() < 0x20 || c.unicode() == 0x7f ||
                             QStringView(u"/\\:*?\"<>|").contains(c) ||
                             c.category() == QChar::Other_Format;
        name += refused ? QLatin1Char('_') : c;
    }
    // Blanks and dots at either end are dropped by Windows, and a leading dot hides the file.
    static const QRegularExpression ends(QStringLiteral("^[\\s.]+|[\\s.]+$"));
    // Trimmed before the device check: " con." becomes "con", then "con_"; "..." becomes empty,
    // then "_".
    name.remove(ends);
    if (name.size() > kLongestName) name.truncate(kLongestName);
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (name.isEmpty() || device.match(name).hasMatch()) name += QLatin1Char('_');
    return name;
}

QString recordingFileName(const QString& channel, const QDateTime& start,
                          const QString& extension) {
    // The time is written with dashes because a colon is refused in file names. With an empty
    // extension the name ends in the dot, which Recorder::start chops off to insert " (2).".
    return safeChannelFileName(channel) + QLatin1Char(' ') +
           start.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QLatin1Char('.') + extension;
}

QString recordingExtension(const QString& engineFileFormat) {
    const QString format = engineFileFormat.trimmed().toLower();
    if (format == QLatin1String("mpegts") || format == QLatin1String("hls"))
        return QStringLiteral("ts");
    return QStringLiteral("mkv");
}

QString recordingReadout(qint64 seconds) {
    // 3725 seconds read 01:02:05; hours above 99 simply take more digits.
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("● 录制 %1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The path must stand here unchanged: ChannelRecording::partStopped finds a part's path in the
// notice and replaces it with the recording's.
QString savedNotice(const QString& path) { return QStringLiteral("已保存：") + path; }

QString folderUnwritableNotice(const QString& folder) {
    return QStringLiteral("无法录制：文件夹不能写入（%1）").arg(folder);
}

QString diskFullNotice(const QString& path) {
    return QStringLiteral("磁盘空间不足，录制已停止。已保存：") + path;
}
