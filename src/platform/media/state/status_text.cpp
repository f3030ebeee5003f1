/*
 * Turns a playback status into the Chinese line shown to the viewer: the kind picks the sentence,
 * and percent, minutes or title fill it in where that kind uses them.
 */
#include "platform/media/state/status_text.h"

QString statusText(const PlaybackStatus& status) {
    using Kind = PlaybackStatus::Kind;
    switch (status.kind) {
        case Kind::None:
            return {};
        case Kind::Connecting:
            return QStringLiteral("正在连接…");
        case Kind::Buffering:
            return QStringLiteral("正在缓冲 %1%").arg(status.percent);
        case Kind::AwaitingPicture:
            return QStringLiteral("正在等待画面…");
        case Kind::Reconnecting:
            // Under one full minute the count is left out, so the line never reads "0 分钟".
            if (status.minutes >= 1)
                return QStringLiteral("信号中断 %1 分钟，正在重新连接…").arg(status.minutes);
            return QStringLiteral("正在重新连接…");
        case Kind::CannotPlay:
            return QStringLiteral("无法播放该频道");
        case Kind::TimedOut:
            return QStringLiteral("连接超时，无法播放该频道");
        case Kind::Unsupported:
            return QStringLiteral("不支持的地址");
        case Kind::Ended:
            return QStringLiteral("播放结束");
        case Kind::NoEngine:
            return QStringLiteral("播放器无法启动");
        case Kind::AudioOnly:
            if (!status.title.isEmpty()) return QStringLiteral("此频道只有声音\n") + status.title;
            return QStringLiteral("此频道只有声音");
        case Kind::Waiting:
            return QStringLiteral("正在缓冲…");
    }
    // Reached only when kind holds a value outside the cases above; without a default label,
    // compilers can warn when a new kind is not handled.
    return {};
}
