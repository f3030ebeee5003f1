#include "platform/media/engine/mpv_session.h"

#include <fcntl.h>
#include <mpv/client.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>

#include "platform/media/engine/audio_output.h"
#include "platform/media/engine/decoder_tuning.h"
#include "platform/media/engine/engine_options.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/engine/gl_renderer.h"
#include "platform/media/engine/mpv_values.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/engine/threads_at_exit.h"

namespace {

enum ObservedProperty : uint64_t {
    kPause = 1,
    kPausedForCache,
    kCacheBufferingState,
    kDemuxerCacheTime,
    kEofReached,
    kStationTitle,
};

// libmpv 0.35 closes file descriptor 0 when its video output on X11 ends. A
// descriptor opened after that gets 0 (the next session's X connection did),
// and the next video output that ends closes it under its owner: the program
// died with "X connection broken". Descriptor 0 is kept on /dev/null instead,
// and the video output lives as long as the session (force-window).
void keepDescriptorZeroTaken() {
    if (fcntl(0, F_GETFD) != -1 || errno != EBADF) return;
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd > 0) {
        dup2(fd, 0);
        close(fd);
    }
}

// Before libmpv opens any file, also one a network playlist put in place of
// the address the player was given, the address is judged once more.
constexpr uint64_t kOnLoadHook = 1;
// Once the stream is open and before its decoders start.
constexpr uint64_t kOnPreloadedHook = 2;
// An address no protocol answers to: what a refused playlist entry becomes.
constexpr const char* kRefusedAddress = "quorvane-refused://";

void reportAudioOutputOnce(const QString& outputs) {
    static bool reported = false;
    if (reported || outputs != QLatin1String("null")) return;
    reported = true;
    std::fprintf(stderr, "quorvane: no sound device found; playing without sound\n");
}

bool flagOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_FLAG && *static_cast<int*>(p.data) != 0;
}

}  // namespace

MpvSession::MpvSession(VideoOutput output, QObject* parent)
    : MediaEngine(parent), decoder_(new DecoderTuning(*this)) {
    keepDescriptorZeroTaken();
    // Before this core: FFmpeg's log must belong to one that outlives it.
    FfmpegLog* ffmpegLog = FfmpegLog::instance();
    mpv_ = createCore();
    if (!mpv_) {
        qWarning("media: libmpv could not be created");
        return;
    }
    setUp(output);
    threads_at_exit::started();
    if (mpv_initialize(mpv_) < 0) {
        qWarning("media: libmpv could not be initialised");
        mpv_terminate_destroy(mpv_);
        threads_at_exit::ended();
        mpv_ = nullptr;
        return;
    }
    static std::once_flag initialized;
    threads_at_exit::hookAfter(initialized);

    // Its own lines only matter for diagnosis: FFmpeg's, the reconnect
    // attempts among them, all reach FfmpegLog.
    logToStderr_ = requestCoreLog(mpv_, "no");
    mpv_observe_property(mpv_, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, kCacheBufferingState, "cache-buffering-state", MPV_FORMAT_INT64);
    mpv_observe_property(mpv_, kDemuxerCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, kStationTitle, "metadata/by-key/icy-title", MPV_FORMAT_NONE);
    mpv_hook_add(mpv_, kOnLoadHook, "on_load", 0);
    mpv_hook_add(mpv_, kOnPreloadedHook, "on_preloaded", 0);
    connect(ffmpegLog, &FfmpegLog::reconnecting, this, &MpvSession::reconnecting);

    // Called on libmpv's own threads: only hand over to the GUI thread there.
    mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<MpvSession*>(self), "drainEvents",
                                      Qt::QueuedConnection);
        },
        this);
}

void MpvSession::setUp(VideoOutput output) {
    // libmpv must never run anything a catalogue names; the table says why
    // each option has its value.
    const QString audio = audioOutputForThisMachine();
    reportAudioOutputOnce(audio);
    EngineSurroundings surroundings;
    surroundings.nativeWindow = output == VideoOutput::NativeWindow;
    surroundings.renderApi = output == VideoOutput::RenderApi;
    surroundings.softwareGl = surroundings.nativeWindow && openGlIsSoftware();
    surroundings.audioOutput = audio.toLatin1();
    surroundings.systemCaFile = QFileInfo::exists(QString::fromLatin1(kSystemCaFile));
    // QUORVANE_VIDEO_OUTPUT=<outputs> (e.g. "x11") overrides the choice, for a
    // driver that misbehaves.
    surroundings.videoOutputs = chosenVideoOutputs(qEnvironmentVariable("QUORVANE_VIDEO_OUTPUT"));
    for (const EngineOption& option : engineOptions(surroundings))
        setOption(option.name, option.value.constData());
}

MpvSession::~MpvSession() { end(); }

void MpvSession::end() {
    if (!mpv_) return;
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_handle* core = mpv_;
    mpv_ = nullptr;
    if (windowAttached_) {
        // libmpv's own window lives inside the caller's, which goes right
        // after this; and its video output closes descriptor 0 as it ends
        // (see keepDescriptorZeroTaken), which must happen while nothing else
        // can be handed that descriptor. So this core ends here and now; only
        // the player of the main window has such cores, and they end when
        // its window does.
        mpv_terminate_destroy(core);
        threads_at_exit::ended();
        keepDescriptorZeroTaken();
        return;
    }
    // Ending the core waits for its stream to close and its threads to end,
    // hundreds of milliseconds for a stream that is still connecting: never on
    // the UI thread. The global pool is waited for when the application ends.
    QThreadPool::globalInstance()->start([core] {
        mpv_terminate_destroy(core);
        threads_at_exit::ended();
    });
}

void MpvSession::setOption(const char* name, const char* value) {
    const int rc = mpv_set_option_string(mpv_, name, value);
    if (rc < 0) qWarning("media: option %s=%s: %s", name, value, mpv_error_string(rc));
}

void MpvSession::setPropertyAsync(const char* name, const QVariant& value) {
    if (mpv_) ::setPropertyAsync(mpv_, name, value);
}

quint64 MpvSession::load(const QString& url, bool paused, const Opening& how) {
    if (!mpv_) return 0;
    probing_ = how.probeStreams;
    // Queued before the load, so the new file starts in the state asked for.
    setPaused(paused);
    decoder_->fileLoading();
    QByteArray demuxerOptions = liveDemuxerOptions(how.hlsPlaylist);
    if (how.atLiveEdge) demuxerOptions += ",live_start_index=-1";
    const char* demuxerText = demuxerOptions.constData();
    mpv_set_property_async(mpv_, 0, "demuxer-lavf-o", MPV_FORMAT_STRING, &demuxerText);
    double readAhead = how.hlsPlaylist ? kPlaylistReadAheadSeconds : kReadAheadSeconds;
    mpv_set_property_async(mpv_, 0, "demuxer-readahead-secs", MPV_FORMAT_DOUBLE, &readAhead);
    // FFmpeg's HLS demuxer looks into the segments for up to this long of the
    // stream before the first picture (its own default is 4 s): on a link just
    // able to carry a lower bit rate, those seconds took another 2-3 s to come.
    // 0: FFmpeg's default, for everything else.
    double analyze = how.hlsPlaylist ? kPlaylistAnalyzeSeconds : 0;
    mpv_set_property_async(mpv_, 0, "demuxer-lavf-analyzeduration", MPV_FORMAT_DOUBLE, &analyze);
    const QByteArray proxy = how.httpProxy.toUtf8();
    const char* proxyText = proxy.constData();
    mpv_set_property_async(mpv_, 0, "http-proxy", MPV_FORMAT_STRING, &proxyText);
    // A node list: as a string, libmpv would split the address at its colons.
    const QByteArray audio = how.audioUrl.toUtf8();
    mpv_node audioNode{};
    mpv_node_list audioList{};
    char* audioText = const_cast<char*>(audio.constData());
    audioNode.format = MPV_FORMAT_NODE_ARRAY;
    audioNode.u.list = &audioList;
    mpv_node entry{};
    entry.format = MPV_FORMAT_STRING;
    entry.u.string = audioText;
    if (!audio.isEmpty()) {
        audioList.num = 1;
        audioList.values = &entry;
    }
    mpv_set_property_async(mpv_, 0, "audio-files", MPV_FORMAT_NODE, &audioNode);
    const QByteArray utf8 = url.toUtf8();
    // The array form: the address is one argument and can never be parsed as
    // further commands, whatever it contains.
    const char* probed[] = {"loadfile", utf8.constData(), "replace", "demuxer-lavf-probe-info=yes",
                            nullptr};
    const char* plain[] = {"loadfile", utf8.constData(), "replace", nullptr};
    const char** args = how.probeStreams ? probed : plain;
    static quint64 lastRequest = 0;  // sessions live on the GUI thread
    const quint64 request = ++lastRequest;
    if (mpv_command_async(mpv_, request, args) < 0) return 0;
    return request;
}

void MpvSession::setReadAheadSeconds(double seconds) {
    if (!mpv_) return;
    mpv_set_property_async(mpv_, 0, "demuxer-readahead-secs", MPV_FORMAT_DOUBLE, &seconds);
}

quint64 MpvSession::readProperty(const QString& name) {
    if (!mpv_) return 0;
    static quint64 lastRead = 0;  // sessions live on the GUI thread
    const quint64 request = ++lastRead;
    if (mpv_get_property_async(mpv_, request, name.toUtf8().constData(), MPV_FORMAT_NODE) < 0)
        return 0;
    return request;
}

void MpvSession::stop() {
    if (!mpv_) return;
    const char* args[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, args);
}

void MpvSession::setPaused(bool paused) { setPropertyAsync("pause", paused); }

void MpvSession::setVolume(int volume) {
    if (!mpv_) return;
    double value = volume;
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvSession::setMuted(bool muted) { setPropertyAsync("mute", muted); }

void MpvSession::setPictureFit(bool growToFit) {
    if (!mpv_) return;
    // The picture always keeps its shape, with black bars where the area's
    // shape differs: a 4:3 channel stretched to a square area makes every
    // face fat.
    setPropertyAsync("keepaspect", true);
    const char* unscaled = growToFit ? "no" : "downscale-big";
    mpv_set_property_async(mpv_, 0, "video-unscaled", MPV_FORMAT_STRING, &unscaled);
}

void MpvSession::setDeinterlacing(bool on) {
    // libmpv 0.35's own deinterlace=yes filters every frame, progressive ones too (25p comes
    // out at 50 fps, three times the CPU); yadif told to take only the flagged ones does not.
    setPropertyAsync("vf",
                     on ? QStringLiteral("yadif=mode=send_field:deint=interlaced") : QString());
}

void MpvSession::selectTrack(const QString& kind, qint64 id) {
    const char* property = kind == QLatin1String("video")   ? "vid"
                           : kind == QLatin1String("audio") ? "aid"
                           : kind == QLatin1String("sub")   ? "sid"
                                                            : nullptr;
    if (!property) return;
    setPropertyAsync(property, id > 0 ? QVariant(id) : QVariant(QStringLiteral("no")));
}

void MpvSession::handleCommandReply(const mpv_event& event) {
    const quint64 request = event.reply_userdata;
    if (request == 0) return;  // stop and the like: nothing to wait for
    if (event.error < 0) {
        emit loadRejected(request);
        return;
    }
    const mpv_node& result = static_cast<mpv_event_command*>(event.data)->result;
    qint64 entryId = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId = result.u.list->values[i].u.int64;
        }
    }
    if (entryId < 0)
        emit loadRejected(request);
    else
        emit loadAccepted(request, entryId);
}

void MpvSession::attachVideoWindow(qint64 windowId) {
    if (!mpv_) return;
    int64_t wid = windowId;
    mpv_set_property(mpv_, "wid", MPV_FORMAT_INT64, &wid);
    windowAttached_ = true;
    // From here on the video output lives as long as the session (see
    // keepDescriptorZeroTaken), and shows black while nothing plays.
    int on = 1;
    mpv_set_property(mpv_, "force-window", MPV_FORMAT_FLAG, &on);
}

// libmpv waits in this hook until it is continued; it answers property
// requests meanwhile, so the short exchange here is quick.
void MpvSession::checkAddressBeforeOpening(quint64 hookId) {
    char* name = mpv_get_property_string(mpv_, "stream-open-filename");
    const QString address = name ? QString::fromUtf8(name) : QString();
    if (name) mpv_free(name);
    if (playableStreamUrl(address).isEmpty())
        mpv_set_property_string(mpv_, "stream-open-filename", kRefusedAddress);
    mpv_hook_continue(mpv_, hookId);
}

// Once the stream is open and before its decoders start.
void MpvSession::streamOpened(quint64 hookId) {
    bool sound = false;
    const int tracks = propertyText(QStringLiteral("track-list/count")).toInt();
    for (int track = 0; track < tracks && !sound; ++track)
        sound =
            propertyText(QStringLiteral("track-list/%1/type").arg(track)) == QLatin1String("audio");
    if (!sound && !probing_ &&
        propertyText(QStringLiteral("file-format")) == QLatin1String("mpegts"))
        emit soundTrackMissing();
    else
        decoder_->streamOpened();
    mpv_hook_continue(mpv_, hookId);
}

QString MpvSession::propertyText(const QString& name) const {
    if (!mpv_) return {};
    char* text = mpv_get_property_string(mpv_, name.toUtf8().constData());
    if (!text) return {};
    QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

void MpvSession::drainEvents() {
    while (mpv_) {
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void MpvSession::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_START_FILE:
            emit fileStarted(static_cast<mpv_event_start_file*>(event.data)->playlist_entry_id);
            break;
        case MPV_EVENT_FILE_LOADED: {
            emit fileLoaded();
            bool hasVideo = false;
            const int tracks = propertyText(QStringLiteral("track-list/count")).toInt();
            for (int track = 0; track < tracks && !hasVideo; ++track)
                hasVideo = propertyText(QStringLiteral("track-list/%1/type").arg(track)) ==
                           QLatin1String("video");
            emit tracksKnown(hasVideo);
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // libmpv restarts with no position when every track ended before its
            // first frame (an MP4 whose tracks name their data in another file):
            // nothing plays, and the end of the file comes next.
            if (propertyText(QStringLiteral("time-pos")).isEmpty()) break;
            // The first frame of a big stream decoded with too few threads: the
            // viewer waits for the decoder that keeps up instead.
            if (!decoder_->holdsPlayback()) emit playbackRestarted();
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            if (propertyText(QStringLiteral("video-params/w")).toInt() <= 0) break;
            // libmpv shows a stream's first picture as soon as it is decoded,
            // and starts playing once the sound is ready too.
            emit pictureShown();
            if (decoder_->restartedDecoderShows()) emit playbackRestarted();
            break;
        case MPV_EVENT_END_FILE:
            fileEndedEvent(event);
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            handlePropertyChange(event);
            break;
        case MPV_EVENT_LOG_MESSAGE:
            if (logToStderr_)
                printCoreLogLine("mpv", *static_cast<mpv_event_log_message*>(event.data));
            break;
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto& p = *static_cast<mpv_event_property*>(event.data);
            const bool read = event.error >= 0 && p.format == MPV_FORMAT_NODE;
            emit propertyRead(event.reply_userdata,
                              read ? variantOf(*static_cast<mpv_node*>(p.data)) : QVariant());
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            handleCommandReply(event);
            break;
        case MPV_EVENT_HOOK:
            if (event.reply_userdata == kOnLoadHook)
                checkAddressBeforeOpening(static_cast<mpv_event_hook*>(event.data)->id);
            if (event.reply_userdata == kOnPreloadedHook)
                streamOpened(static_cast<mpv_event_hook*>(event.data)->id);
            break;
        default:
            break;
    }
}

void MpvSession::fileEndedEvent(const mpv_event& event) {
    const auto* end = static_cast<mpv_event_end_file*>(event.data);
    EndReason reason = EndReason::Other;
    if (end->reason == MPV_END_FILE_REASON_EOF) reason = EndReason::Eof;
    if (end->reason == MPV_END_FILE_REASON_STOP) reason = EndReason::Stopped;
    if (end->reason == MPV_END_FILE_REASON_ERROR)
        reason = end->error == MPV_ERROR_UNKNOWN_FORMAT    ? EndReason::UnknownFormat
                 : end->error == MPV_ERROR_NOTHING_TO_PLAY ? EndReason::NothingToPlay
                                                           : EndReason::Error;
    if (end->reason == MPV_END_FILE_REASON_REDIRECT) reason = EndReason::Redirect;
    // FFmpeg's line that the network failed (a reload refused, a reconnect) is
    // in the log core's queue before the end it causes: read it first, or the
    // end of a live channel whose server went away looks like a clean end.
    FfmpegLog::instance()->drainEvents();
    emit fileEnded(end->playlist_entry_id, reason, end->playlist_insert_id);
}

void MpvSession::handlePropertyChange(const mpv_event& event) {
    const auto& p = *static_cast<mpv_event_property*>(event.data);
    switch (event.reply_userdata) {
        case kPause:
            emit pauseChanged(flagOf(p));
            break;
        case kPausedForCache:
            emit pausedForCacheChanged(flagOf(p));
            break;
        case kCacheBufferingState:
            if (p.format == MPV_FORMAT_INT64)
                emit bufferingChanged(int(*static_cast<int64_t*>(p.data)));
            break;
        case kDemuxerCacheTime:
            if (p.format == MPV_FORMAT_DOUBLE) emit cacheEndChanged(*static_cast<double*>(p.data));
            break;
        case kEofReached:
            if (flagOf(p)) emit eofReached();
            break;
        case kStationTitle:
            emit stationTitleChanged();
            break;
        default:
            break;
    }
}
