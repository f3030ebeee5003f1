#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

// One stream of a master playlist: the same channel at one bit rate.
struct HlsVariant {
    QUrl uri;              // its media playlist, resolved against the master's address
    qint64 bandwidth = 0;  // bit/s, as the master says
    QSize resolution;      // empty when not given
    QUrl audioUri;         // the media playlist of its audio group's rendition; empty: sound inside
};

struct HlsPlaylist {
    enum class Kind { NotAPlaylist, Media, Master };
    Kind kind = Kind::NotAPlaylist;
    // Master only: the variants worth playing, lowest bit rate first, at most
    // kMostVariants of them.
    QList<HlsVariant> variants;
};

// One segment of a media playlist.
struct HlsSegment {
    QUrl uri;
    double seconds = 0;
};

// The newest segment a media playlist lists (none when it lists none).
std::optional<HlsSegment> newestSegment(const QByteArray& text, const QUrl& base);

// A master playlist may list any number of variants; a channel offers a
// handful of bit rates, and no more than this many are ever kept.
constexpr int kMostVariants = 16;

// What an answer is, read as an HLS playlist (RFC 8216): the first line is
// #EXTM3U (after an optional byte-order mark and blank space); it is a master
// when it names variants (#EXT-X-STREAM-INF). Variants without a bandwidth or
// an address, sound-only variants of a channel that has pictures, and
// I-frame playlists are left out; of variants of equal bandwidth the first is
// kept.
HlsPlaylist readHlsPlaylist(const QByteArray& text, const QUrl& base);
