#include "platform/media/stream_url_policy.h"

#include <QStringList>

namespace {

const QStringList& networkStreamSchemes() {
    static const QStringList schemes = {"http", "https", "mms",   "mmsh", "mmst", "rtsp", "rtsps",
                                        "rtmp", "rtmps", "rtmpt", "udp",  "rtp",  "srt"};
    return schemes;
}

}  // namespace

QString streamProtocolWhitelist() {
    QStringList protocols;
    // "mms" and "rtsps" are no protocols of their own in FFmpeg (mmsh/mmst and
    // rtsp over tls carry them).
    for (const QString& scheme : networkStreamSchemes())
        if (scheme != QLatin1String("mms") && scheme != QLatin1String("rtsps")) protocols << scheme;
    protocols << QStringList{"tcp",   "tls",    "crypto", "httpproxy",  "srtp",
                             "rtmpe", "rtmpte", "rtmpts", "ffrtmphttp", "ffrtmpcrypt"};
    return protocols.join(QLatin1Char(','));
}

bool isNetworkStreamUrl(const QString& url) {
    const QStringList& schemes = networkStreamSchemes();
    // The text is judged exactly as it will reach libmpv: a leading blank would
    // turn "http://..." into a relative file name there.
    const qsizetype colon = url.indexOf(QLatin1String("://"));
    if (colon <= 0) return false;
    // Something must follow "://"; "http://" alone is not a stream.
    if (url.size() <= colon + 3) return false;
    return schemes.contains(url.left(colon), Qt::CaseInsensitive);
}
