/*
 * Turns HLS playlist text into data, with every address resolved against the playlist's own.
 * readHlsPlaylist() tells a master playlist from a media one and gathers the master's variants in
 * one pass; only then does it filter, sort and thin them and attach their sound, as a tag may
 * refer to a group listed further down. newestSegment() reads a media playlist separately and
 * keeps its last usable segment.
 */
#include "platform/media/channel/hls_playlist.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace {

// The attribute list of a tag: KEY=value pairs, values plain or in double
// quotes (which may hold commas).
QHash<QByteArray, QByteArray> attributesOf(const QByteArray& list) {
    QHash<QByteArray, QByteArray> attributes;
    qsizetype at = 0;
    while (at < list.size()) {
        const qsizetype equals = list.indexOf('=', at);
        if (equals < 0) break;
        const QByteArray key = list.mid(at, equals - at).trimmed().toUpper();
        qsizetype end;
        QByteArray value;
        if (equals + 1 < list.size() && list[equals + 1] == '"') {
            // Commas up to the closing quote belong to the value: CODECS="avc1.4d401f,mp4a.40.2"
            // stays one attribute. An unclosed quote takes the rest of the list.
            const qsizetype close = list.indexOf('"', equals + 2);
            end = close < 0 ? list.size() : close + 1;
            value = list.mid(equals + 2, (close < 0 ? list.size() : close) - equals - 2);
            const qsizetype comma = list.indexOf(',', end);
            end = comma < 0 ? list.size() : comma;
        } else {
            const qsizetype comma = list.indexOf(',', equals + 1);
            end = comma < 0 ? list.size() : comma;
            value = list.mid(equals + 1, end - equals - 1).trimmed();
        }
        // The first of a repeated key wins.
        if (!attributes.contains(key)) attributes.insert(key, value);
        at = end + 1;
    }
    return attributes;
}

// Searches the whole list, so one video codec beside a sound codec is enough.
bool namesVideo(const QByteArray& codecs) {
    for (const char* video : {"avc1", "avc3", "hvc1", "hev1", "mp4v", "vp09", "av01", "dvh1"})
        if (codecs.contains(video)) return true;
    return false;
}

struct Candidate {
    HlsVariant variant;
    QByteArray audioGroup;
    QByteArray codecs;
};

}  // namespace

std::optional<HlsSegment> newestSegment(const QByteArray& text, const QUrl& base) {
    std::optional<HlsSegment> newest;
    double seconds = -1;  // of the #EXTINF before the next address
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:")) {
            // In "#EXTINF:6.006,title" the comma is at 13, so 5 characters are read; without a
            // comma, -1 takes the rest. Unreadable text gives 0, and the address after it is then
            // passed over.
            seconds = line.mid(8, line.indexOf(',') < 0 ? -1 : line.indexOf(',') - 8).toDouble();
        } else if (!line.isEmpty() && !line.startsWith('#') && seconds > 0) {
            newest = HlsSegment{base.resolved(QUrl(QString::fromUtf8(line))), seconds};
            // Each duration serves one address only.
            seconds = -1;
        }
    }
    return newest;
}

HlsPlaylist readHlsPlaylist(const QByteArray& text, const QUrl& base) {
    HlsPlaylist playlist;
    QByteArray body = text;
    // A byte order mark would make the first line differ from #EXTM3U.
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    const QList<QByteArray> lines = body.trimmed().split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "#EXTM3U") return playlist;
    playlist.kind = HlsPlaylist::Kind::Media;

    QList<Candidate> candidates;
    QHash<QByteArray, QUrl> audioOfGroup;  // the default rendition's, else the first one's
    QHash<QByteArray, bool> audioIsDefault;
    bool master = false;
    std::optional<Candidate> pending;  // a STREAM-INF whose address is the next line
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith("#EXT-X-STREAM-INF:")) {
            master = true;
            const auto attributes = attributesOf(line.mid(18));
            Candidate c;
            c.variant.bandwidth = attributes.value("BANDWIDTH").toLongLong();
            const QList<QByteArray> size = attributes.value("RESOLUTION").toLower().split('x');
            if (size.size() == 2) c.variant.resolution = QSize(size[0].toInt(), size[1].toInt());
            c.audioGroup = attributes.value("AUDIO");
            c.codecs = attributes.value("CODECS");
            pending = c;
        } else if (line.startsWith("#EXT-X-MEDIA:")) {
            const auto attributes = attributesOf(line.mid(13));
            // A rendition without a URI has no address of its own to open.
            if (attributes.value("TYPE") != "AUDIO" || !attributes.contains("URI")) continue;
            const QByteArray group = attributes.value("GROUP-ID");
            const bool isDefault = attributes.value("DEFAULT") == "YES";
            // A later rendition replaces the stored one only when it is the first marked default.
            if (audioOfGroup.contains(group) && (audioIsDefault.value(group) || !isDefault))
                continue;
            audioOfGroup.insert(group,
                                base.resolved(QUrl(QString::fromUtf8(attributes.value("URI")))));
            audioIsDefault.insert(group, isDefault);
        } else if (line.startsWith('#')) {
            continue;  // other tags, I-frame playlists and comments
        } else if (pending) {
            pending->variant.uri = base.resolved(QUrl(QString::fromUtf8(line)));
            if (pending->variant.bandwidth > 0 && pending->variant.uri.isValid())
                candidates.append(*pending);
            pending.reset();
        }
    }
    if (!master) return playlist;
    playlist.kind = HlsPlaylist::Kind::Master;

    // A variant without CODECS may hold video, so it counts as such. When every variant names only
    // other codecs, as for radio, none is dropped below.
    const bool anyVideo = std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) {
        return c.codecs.isEmpty() || namesVideo(c.codecs);
    });
    // Stable, so among equal bit rates the one listed first stays first and is the one kept below.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return a.variant.bandwidth < b.variant.bandwidth;
                     });
    for (Candidate& c : candidates) {
        if (anyVideo && !c.codecs.isEmpty() && !namesVideo(c.codecs)) continue;
        if (!playlist.variants.isEmpty() &&
            playlist.variants.last().bandwidth == c.variant.bandwidth)
            continue;
        // An unknown or absent group gives an empty address.
        c.variant.audioUri = audioOfGroup.value(c.audioGroup);
        playlist.variants.append(c.variant);
    }
    // Bit rates spread over the whole range when there are too many.
    if (playlist.variants.size() > kMostVariants) {
        QList<HlsVariant> kept;
        const qsizetype n = playlist.variants.size();
        // Both ends stay: keeping 4 of 10 would take indexes 0, 3, 6 and 9. As n exceeds the
        // number kept, no index repeats.
        for (int i = 0; i < kMostVariants; ++i)
            kept.append(playlist.variants[i * (n - 1) / (kMostVariants - 1)]);
        playlist.variants = kept;
    }
    return playlist;
}
