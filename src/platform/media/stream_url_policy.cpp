#include "platform/media/stream_url_policy.h"

#include <QStringList>

bool isNetworkStreamUrl(const QString& url) {
    static const QStringList schemes = {"http", "https", "mms",   "mmsh",  "mmst",
                                        "rtsp", "rtsps", "rtmp",  "rtmps", "rtmpt",
                                        "udp",  "rtp",   "srt"};
    // The text is judged exactly as it will reach libmpv: a leading blank would
    // turn "http://..." into a relative file name there.
    const qsizetype colon = url.indexOf(QLatin1String("://"));
    if (colon <= 0) return false;
    // Something must follow "://"; "http://" alone is not a stream.
    if (url.size() <= colon + 3) return false;
    return schemes.contains(url.left(colon), Qt::CaseInsensitive);
}
