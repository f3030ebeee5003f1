#include "platform/media/engine/stream_url_policy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QStringList& networkStreamSchemes() {
    static const QStringList schemes = {"http", "https", "mms",   "mmsh", "mmst", "rtsp", "rtsps",
                                        "rtmp", "rtmps", "rtmpt", "udp",  "rtp",  "srt"};
    return schemes;
}

// The key=value pairs FFmpeg's protocols read from an address: those after
// "?" joined by "&" (tcp, srt, udp, rtsp), and the blank-separated ones that
// librtmp-style RTMP addresses carry after the path.
QList<QPair<QString, QString>> addressParameters(const QString& scheme, const QString& rest) {
    QList<QPair<QString, QString>> parameters;
    auto add = [&parameters](const QString& pair) {
        if (pair.isEmpty()) return;
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        parameters.append({(equals < 0 ? pair : pair.left(equals)).toLower(),
                           equals < 0 ? QString() : pair.mid(equals + 1)});
    };
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        for (const QString& pair : rest.mid(query + 1).split(QLatin1Char('&')))
            add(pair.section(QLatin1Char('#'), 0, 0));
    }
    if (scheme.startsWith(QLatin1String("rtmp"))) {
        for (const QString& token : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
            add(token);
    }
    return parameters;
}

// FFmpeg options that make a protocol wait for peers instead of connecting to
// a server: tcp's "listen" (and its timeout, which implies it), RTMP's own
// spellings and RTSP's listen flag. A catalogue names servers; it never
// needs the player to accept connections.
bool asksToListen(const QString& scheme, const QString& rest) {
    for (const auto& [key, value] : addressParameters(scheme, rest)) {
        if (scheme == QLatin1String("srt")) {
            // libsrt compares the mode exactly; anything but "caller" either
            // listens (listener, rendezvous) or fails.
            if (key == QLatin1String("mode") && value != QLatin1String("caller")) return true;
            continue;
        }
        if (scheme == QLatin1String("udp") || scheme == QLatin1String("rtp")) continue;
        if (key == QLatin1String("listen") || key == QLatin1String("listen_timeout") ||
            key == QLatin1String("rtmp_listen") ||
            (key == QLatin1String("rtsp_flags") && value.contains(QLatin1String("listen"))))
            return true;
    }
    return false;
}

// UDP and RTP carry IPTV from a multicast group, and FFmpeg then binds the
// socket to the group's address. Any other address (a unicast host, "@:port",
// none) binds the port on every interface: anyone on the network could feed
// the player. The host must be a multicast address as written (a name could
// resolve to anything).
bool isMulticastSource(const QString& rest) {
    QString authority = rest.mid(3);  // after "://"
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0) authority.truncate(end);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    QString host;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        host = authority.mid(1, close - 1);
    } else {
        host = authority.section(QLatin1Char(':'), 0, 0);
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isMulticast();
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

QString playableStreamUrl(const QString& url) {
    // The text is judged exactly as it will reach libmpv: a leading blank would
    // turn "http://..." into a relative file name there.
    const qsizetype colon = url.indexOf(QLatin1String("://"));
    if (colon <= 0) return {};
    // Something must follow "://"; "http://" alone is not a stream.
    if (url.size() <= colon + 3) return {};
    // ASCII only: a lower-cased non-ASCII letter could turn into a scheme.
    for (const QChar c : url.left(colon))
        if (c.unicode() > 0x7f) return {};
    const QString scheme = url.left(colon).toLower();
    if (!networkStreamSchemes().contains(scheme)) return {};
    const QString rest = url.mid(colon);
    if (asksToListen(scheme, rest)) return {};
    if ((scheme == QLatin1String("udp") || scheme == QLatin1String("rtp")) &&
        !isMulticastSource(rest))
        return {};
    return scheme + rest;
}

bool isNetworkStreamUrl(const QString& url) { return !playableStreamUrl(url).isEmpty(); }

bool isPlayableHttpUrl(const QString& url) {
    const QString playable = playableStreamUrl(url);
    return playable.startsWith(QLatin1String("http://")) ||
           playable.startsWith(QLatin1String("https://"));
}
