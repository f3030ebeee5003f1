#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// What the player's parts ask of an engine core, and what they hear from it.
// MpvSession is the one on libmpv; the parts never see more than this, so a
// scripted engine can stand in for it where a real one will not take a path
// on demand. Every call returns at once: the core works on its own threads.
class MediaEngine : public QObject {
    Q_OBJECT
public:
    // Redirect: the entry was a playlist and was replaced by the entries it named.
    // UnknownFormat: no demuxer the channel may be read with took the answer
    // (an HLS playlist is one: see engine_options.h).
    // NothingToPlay: the stream opened and ended with no picture and no sound
    // played (it has no tracks, or its tracks no data).
    enum class EndReason { Eof, Stopped, Error, UnknownFormat, NothingToPlay, Redirect, Other };

    // How an address is opened.
    struct Opening {
        // FFmpeg reads into the stream until it knows every track (see
        // soundTrackMissing); otherwise the stream's tables are taken as they
        // are, which opens a live channel sooner.
        bool probeStreams = false;
        // The address is a media playlist the program has read: FFmpeg's HLS
        // demuxer opens it.
        bool hlsPlaylist = false;
        // A playlist of the sound that goes with it (an HLS audio rendition).
        QString audioUrl;
        // Where its HTTP requests go (see LinkRelay); "" for the network itself.
        QString httpProxy;
        // A live playlist opens at its newest segment, not three before it: to get past
        // a change the stream opened again could not play through.
        bool atLiveEdge = false;
    };

    using QObject::QObject;

    virtual bool isValid() const = 0;
    // Ends the core; from then on the engine is not valid and every call does
    // nothing.
    virtual void end() = 0;
    // Replaces whatever plays now. Returns a request number (unique among all
    // engines, 0 when refused); loadAccepted (with the playlist entry id of the
    // new file: events of other entries are stale) or loadRejected follows.
    virtual quint64 load(const QString& url, bool paused, const Opening& how) = 0;
    // Reads no further ahead than this (until the next load): a core about to
    // hand over to another leaves the link to it.
    virtual void setReadAheadSeconds(double seconds) = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setVolume(int volume) = 0;  // 0..100, as the player holds it
    virtual void setMuted(bool muted) = 0;
    // growToFit: the picture grows (or shrinks) to fit the area; otherwise it
    // shows at its own size, only shrunk where it is larger than the area.
    virtual void setPictureFit(bool growToFit) = 0;
    // Deinterlaces the frames flagged interlaced, one picture a field, and lets every other
    // frame through; until the next call. An engine without a deinterlacer shows them woven.
    virtual void setDeinterlacing(bool on) { Q_UNUSED(on) }
    // Plays this track of its kind ("video", "audio", "sub", as the track list names them),
    // by the engine's id; 0 plays none of that kind. Until the next stream.
    virtual void selectTrack(const QString& kind, qint64 id) {
        Q_UNUSED(kind)
        Q_UNUSED(id)
    }
    // A property as text, for diagnostics and tests ("" when unavailable).
    virtual QString propertyText(const QString& name) const = 0;
    // Asks for a property's value as it is now; propertyRead follows with the
    // number returned (0: not asked). Maps come as QVariantMap.
    virtual quint64 readProperty(const QString& name) = 0;

signals:
    void loadAccepted(quint64 request, qint64 entryId);
    void loadRejected(quint64 request);
    void fileStarted(qint64 entryId);
    void fileLoaded();
    // Right after fileLoaded: whether the stream has a picture.
    void tracksKnown(bool hasVideo);
    // An MPEG-TS channel opened without probing shows no sound track: its
    // tables name one whose kind only probing tells (AAC in LATM, as DVB-T2
    // relays carry it). Sent before its decoders start; the channel is to be
    // loaded again with probeStreams.
    void soundTrackMissing();
    // Playback starts from a picture or a sound; not sent for a stream whose
    // tracks all ended before their first frame (its end follows).
    void playbackRestarted();
    // The video output has its first picture of the current file.
    void pictureShown();
    // For Redirect, firstInsertedId is the entry that plays in its place.
    void fileEnded(qint64 entryId, MediaEngine::EndReason reason, qint64 firstInsertedId);
    void pauseChanged(bool paused);
    void pausedForCacheChanged(bool paused);
    void bufferingChanged(int percent);
    void cacheEndChanged(double seconds);
    void eofReached();
    // FFmpeg's network layer lost the connection and is trying again.
    void reconnecting();
    void propertyRead(quint64 request, const QVariant& value);
    // The station's title of what it plays now changed (ICY StreamTitle, as
    // propertyText("metadata/by-key/icy-title") gives it).
    void stationTitleChanged();
};
