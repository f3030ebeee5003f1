/*
 * Keeps the set of host and port pairs a relay may reach, and fills it from answers passing by.
 * AnswerWatch is a state machine over the bytes of one HTTP answer: feed gathers the head,
 * readHead picks how the body is framed, body cuts it into lines, and line hands them to
 * RelayTargets. Done is final, and each stage can lead there. What was learned before giving up
 * stays allowed.
 */
#include "platform/media/channel/relay_targets.h"

#include <QList>

namespace {

// A port named in the address wins; 443 or 80 stands in where there is none.
int defaultPort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : 80);
}

}  // namespace

// The first match wins. A missing header and an empty one both come back empty, and trimming drops
// the '\r' left by splitting at '\n'.
QByteArray httpHeaderValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// allow and allows must build their keys alike, so both come here: "[::1]" and 80 give "::1 80".
// The space keeps the port apart from the colons of an IPv6 host.
QString RelayTargets::key(const QString& host, int port) {
    // QUrl gives an IPv6 host without its brackets; a request names it with them.
    QString h = host.toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    return h + QLatin1Char(' ') + QString::number(port);
}

void RelayTargets::allow(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    if (address.host().isEmpty()) return;
    allowed_.insert(key(address.host(), defaultPort(address)));
}

bool RelayTargets::allows(const QString& host, int port) const {
    return allowed_.contains(key(host, port));
}

void RelayTargets::learnFromPlaylistLine(const QByteArray& raw, const QUrl& base) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) return;
    if (!line.startsWith('#')) {
        allow(base.resolved(QUrl(QString::fromUtf8(line))));
        return;
    }
    const qsizetype at = line.indexOf("URI=\"");
    if (at < 0) return;
    // The value starts five characters on, after URI=". In #EXT-X-MAP:URI="a.mp4" at is 11 and end
    // is 21, which leaves the 5 characters of a.mp4. Without a closing quote end is -1 and nothing
    // is learned.
    const qsizetype end = line.indexOf('"', at + 5);
    if (end > at) allow(base.resolved(QUrl(QString::fromUtf8(line.mid(at + 5, end - at - 5)))));
}

void AnswerWatch::feed(const QByteArray& bytes) {
    if (stage_ == Stage::Done) return;
    if (stage_ == Stage::Head) {
        buffer_ += bytes;
        // Searched in all that was gathered, since the blank line may be split between two calls.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer_.size() > 64 * 1024) stage_ = Stage::Done;
            return;
        }
        const QByteArray rest = buffer_.mid(end + 4);
        buffer_.truncate(end);
        readHead();
        // The chunk size stage gathers its line in the same buffer, so the head must be gone
        // before the rest is fed.
        buffer_.clear();
        if (stage_ != Stage::Done && !rest.isEmpty()) feed(rest);
        return;
    }
    qsizetype i = 0;
    while (i < bytes.size() && stage_ != Stage::Done) {
        switch (stage_) {
            case Stage::Body: {
                const qsizetype n = left_ < 0 ? bytes.size() - i : qMin(left_, bytes.size() - i);
                body(bytes.mid(i, n));
                i += n;
                if (left_ >= 0 && (left_ -= n) == 0) finish();
                break;
            }
            case Stage::ChunkSize: {
                const qsizetype nl = bytes.indexOf('\n', i);
                buffer_ += bytes.mid(i, nl < 0 ? -1 : nl - i);
                if (nl < 0) return;
                i = nl + 1;
                bool ok = false;
                // Hexadecimal, with any extension after ';' cut off: "1a;x=1" is 26 bytes.
                left_ = buffer_.split(';').first().trimmed().toLongLong(&ok, 16);
                buffer_.clear();
                if (!ok || left_ < 0)
                    stage_ = Stage::Done;
                else if (left_ == 0)
                    finish();
                else
                    stage_ = Stage::ChunkData;
                break;
            }
            case Stage::ChunkData: {
                const qsizetype n = qMin(left_, bytes.size() - i);
                body(bytes.mid(i, n));
                i += n;
                // body may have given up meanwhile, and Done must not be overwritten.
                if ((left_ -= n) == 0 && stage_ != Stage::Done) stage_ = Stage::ChunkEnd;
                break;
            }
            case Stage::ChunkEnd: {
                // Skips the line break that closes a chunk's data; read as a size line it would be
                // empty and end the watch.
                const qsizetype nl = bytes.indexOf('\n', i);
                if (nl < 0) return;
                i = nl + 1;
                stage_ = Stage::ChunkSize;
                break;
            }
            case Stage::Head:
            case Stage::Done:
                return;
        }
    }
}

void AnswerWatch::readHead() {
    const QList<QByteArray> lines = buffer_.split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    const int code = status.size() >= 2 ? status[1].toInt() : 0;
    if (code >= 300 && code < 400) {
        const QByteArray location = httpHeaderValue(lines, "location");
        if (!location.isEmpty()) targets_.allow(base_.resolved(QUrl(QString::fromUtf8(location))));
        stage_ = Stage::Done;
        return;
    }
    // FFmpeg asks for no compressed answer; one that came compressed anyway
    // is no playlist the engine would read.
    if (code != 200 && code != 206) {
        stage_ = Stage::Done;
        return;
    }
    if (!httpHeaderValue(lines, "content-encoding").isEmpty()) {
        stage_ = Stage::Done;
        return;
    }
    chunked_ = httpHeaderValue(lines, "transfer-encoding").toLower().contains("chunked");
    bool ok = false;
    const qint64 length = httpHeaderValue(lines, "content-length").toLongLong(&ok);
    // Chunked framing overrides a Content-Length; with neither, -1 lets the body run until the
    // server closes.
    left_ = !chunked_ && ok ? length : -1;
    stage_ = chunked_ ? Stage::ChunkSize : Stage::Body;
    if (left_ == 0) finish();
}

void AnswerWatch::body(const QByteArray& bytes) {
    seen_ += bytes.size();
    if (seen_ > kMostPlaylistBytes) {
        stage_ = Stage::Done;
        return;
    }
    for (const char ch : bytes) {
        if (ch == '\n') {
            line(line_);
            line_.clear();
            if (stage_ == Stage::Done) return;
        } else {
            line_ += ch;
            // Checked once, at the seventh byte of the first line: enough for the whole tag, or
            // for a byte order mark (three bytes) and "#EXT".
            if (!checkedStart_ && line_.size() >= 7) {
                checkedStart_ = true;
                // Segments are most of what passes: looked at no further.
                if (!line_.startsWith("#EXTM3U") && !line_.startsWith("\xEF\xBB\xBF#EXT")) {
                    stage_ = Stage::Done;
                    return;
                }
            }
        }
    }
}

void AnswerWatch::line(const QByteArray& text) {
    // A first line that ended before seven bytes, a blank one included, cannot hold the tag, so
    // the watch ends.
    if (!checkedStart_) {
        checkedStart_ = true;
        if (!text.trimmed().startsWith("#EXTM3U")) {
            stage_ = Stage::Done;
            return;
        }
    }
    targets_.learnFromPlaylistLine(text, base_);
}

void AnswerWatch::finish() {
    if (stage_ == Stage::Done) return;
    // A last line without '\n' is still waiting in line_. A repeated call finds Done and does
    // nothing.
    if (stage_ != Stage::Head && checkedStart_ && !line_.isEmpty()) line(line_);
    line_.clear();
    stage_ = Stage::Done;
}
