#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

struct mpv_handle;
struct mpv_event;

// One libmpv core, set up for untrusted live streams, with its events turned
// into Qt signals on the GUI thread. libmpv draws the picture itself, into a
// window of its own inside the native window it is given (VideoSurface), or
// the program draws the frames through the render API (RenderSurface).
class MpvSession : public QObject {
    Q_OBJECT
public:
    enum class VideoOutput {
        NativeWindow,  // libmpv's own video window inside the given native window
        RenderApi,     // frames drawn by the program through libmpv's render API
        None,          // vo=null: decoding and events only (offscreen platform)
    };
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
    };

    // What the engine's buffer and network reading are doing (demuxer-cache-state).
    struct LinkSample {
        bool readerIdle = false;  // the buffer is as full as it is kept
        bool underrun = false;    // the player wanted data the buffer did not have
        double bufferedSeconds = 0;
        double inputBytesPerSecond = 0;
        double readerSeconds = -1;  // where playback takes packets from the buffer (-1: none)
    };

    explicit MpvSession(VideoOutput output, QObject* parent = nullptr);
    ~MpvSession() override;

    bool isValid() const { return mpv_ != nullptr; }
    // Ends the core; from then on the session is not valid and every call does
    // nothing. A core that draws into a native window ends before this
    // returns, its video output included: that window may go right after.
    void end();
    mpv_handle* handle() const { return mpv_; }

    // Replaces whatever plays now. Returns at once with a request number
    // (unique among all sessions: a player that switches between sessions
    // never mistakes one's answer for another's); loadAccepted (with the playlist entry id of the
    // new file: events of other entries are stale) or loadRejected follows with that number. Every
    // command and property change here is asynchronous: the core may be busy tearing down the
    // previous stream, and the UI thread never waits for it.
    quint64 load(const QString& url, bool paused, const Opening& how);
    // Reads no further ahead than this (until the next load): a core about to
    // hand over to another leaves the link to it.
    void setReadAheadSeconds(double seconds);
    // Asks for a LinkSample; linkSampled follows.
    void sampleLink();
    void stop();
    void setPaused(bool paused);
    void setVolume(int volume);  // 0..100, as the player holds it
    void setMuted(bool muted);
    // growToFit: the picture grows (or shrinks) to fit the area; otherwise it
    // shows at its own size, only shrunk where it is larger than the area.
    // Either way it keeps its display aspect.
    void setPictureFit(bool growToFit);
    // NativeWindow: the native window the picture goes into. Given once, before
    // the first stream; libmpv's own window appears in it from then on.
    void attachVideoWindow(qint64 windowId);

    // A property as text, for diagnostics and tests ("" when unavailable).
    QString propertyText(const QString& name) const;
    // The decoded picture shown now, at its own size, before scaling and
    // without anything drawn over it; null when there is none. Waits for the
    // core: for diagnostics and tests.
    QImage shownPicture() const;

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
    void fileEnded(qint64 entryId, MpvSession::EndReason reason, qint64 firstInsertedId);
    void pauseChanged(bool paused);
    void pausedForCacheChanged(bool paused);
    void bufferingChanged(int percent);
    void cacheEndChanged(double seconds);
    void eofReached();
    // FFmpeg's network layer lost the connection and is trying again.
    void reconnecting();
    void linkSampled(const MpvSession::LinkSample& sample);

private:
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleCommandReply(const mpv_event& event);
    void checkAddressBeforeOpening(quint64 hookId);
    void setFlagProperty(const char* name, bool on);
    void setOption(const char* name, const char* value);
    void setDecoderThreads(int threads);
    void streamOpened(quint64 hookId);
    void chooseDecoderThreads();
    bool giveTheDecoderTheThreadsItNeeds();
    bool restartDecoder();
    int droppedFrames() const;

    mpv_handle* mpv_ = nullptr;
    bool windowAttached_ = false;  // the core draws into a window of the caller's
    bool logToStderr_ = false;
    int decoderThreads_ = 0;          // as the next (or current) video decoder takes them
    bool decoderChecked_ = false;     // the threads of this file's decoder are settled
    bool probing_ = false;            // the file being opened is probed
    bool sampling_ = false;           // a LinkSample is asked for
    bool decoderRestarting_ = false;  // restarted with more threads; its first frame is awaited
    int wantedDecoderThreads_ = 0;
    int dropsAtFirstFrame_ = 0;
    QTimer dropWatch_;  // a decoder a little short of threads, watched after its first frame
};
