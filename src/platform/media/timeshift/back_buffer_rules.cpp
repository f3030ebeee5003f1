/*
 * Pure arithmetic behind the back buffer: reads its bounds from the ini file, then works out where
 * a step lands, how far behind live the picture is and which moment is still held. Nothing here
 * keeps state; BackBuffer passes in the window, position and bounds each time.
 */
#include "platform/media/timeshift/back_buffer_rules.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {
// A position held after the oldest moment by this much keeps the next few seconds of reading
// from dropping it again at once.
constexpr double kHeldMarginSeconds = 5;
// Within this of live the picture counts as live: a channel playing live sits a little behind
// the newest packet read.
constexpr double kLiveSlackSeconds = 1;
}  // namespace

BackBufferBounds loadBackBufferBounds(const QString& iniPath) {
    BackBufferBounds bounds;
    if (!QFileInfo(iniPath).isFile()) return bounds;
    const QSettings file(iniPath, QSettings::IniFormat);
    bool ok = false;
    const double minutes = file.value(QStringLiteral("timeshift/minutes")).toDouble(&ok);
    // The finite check comes first because clamp would let NaN through. A value of 0 becomes 1
    // minute, so 60 seconds.
    if (ok && std::isfinite(minutes)) bounds.seconds = std::clamp(minutes, 1.0, 240.0) * 60;
    const double megabytes = file.value(QStringLiteral("timeshift/megabytes")).toDouble(&ok);
    if (ok && std::isfinite(megabytes))
        bounds.bytes = qint64(std::clamp(megabytes, 16.0, 65536.0) * 1024 * 1024);
    const QString enabled =
        file.value(QStringLiteral("timeshift/enabled")).toString().trimmed().toLower();
    for (const char* off : {"false", "0", "no", "off"})
        if (enabled == QLatin1String(off)) bounds.enabled = false;
    return bounds;
}

double steppedPosition(const BufferWindow& window, double position, double seconds) {
    // BackBuffer takes the live lag off the window's end, which can put live before start; clamp
    // needs its low bound no higher than its high one.
    const double start = std::min(window.start, window.live);
    return std::clamp(position + seconds, start, window.live);
}

int delaySeconds(const BufferWindow& window, double position) {
    const double behind = window.live - position;
    // Written as a negation so that NaN also gives 0 and never reaches the conversion to int.
    if (!(behind >= kLiveSlackSeconds)) return 0;
    return int(std::floor(behind));
}

QString delayReadout(int delaySeconds) {
    if (delaySeconds <= 0) return QStringLiteral("直播");
    const int hours = delaySeconds / 3600;
    // 3723 seconds give 1 hour, 62 % 60 = 2 minutes and 3 seconds: "1:02:03".
    const int minutes = delaySeconds / 60 % 60;
    const int seconds = delaySeconds % 60;
    if (hours > 0)
        return QStringLiteral("延时 %1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("延时 %1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

double oldestKept(const BufferWindow& window, const BackBufferBounds& bounds) {
    // With start 0, live 4000 and a bound of 1800 seconds this is 2200; with live at 1000 it is
    // start, 0.
    return std::min(window.live, std::max(window.start, window.live - bounds.seconds));
}

double heldPosition(const BufferWindow& window, const BackBufferBounds& bounds, double position) {
    const double oldest = oldestKept(window, bounds);
    if (position >= oldest) return std::min(position, window.live);
    // With the oldest moment at 2200, a position of 2000 moves to 2205, or to live if that comes
    // sooner.
    return std::min(window.live, oldest + kHeldMarginSeconds);
}

bool diskFileOverBound(qint64 fileBytes, const BackBufferBounds& bounds) {
    return fileBytes > bounds.bytes;
}
