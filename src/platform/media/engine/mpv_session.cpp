#include "platform/media/engine/mpv_session.h"

#include <fcntl.h>
#include <mpv/client.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>

#include "platform/media/engine/audio_output.h"
#include "platform/media/engine/decoder_threads.h"
#include "platform/media/engine/engine_options.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/engine/freed_memory.h"
#include "platform/media/engine/gl_renderer.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/engine/threads_at_exit.h"

namespace {

enum ObservedProperty : uint64_t {
    kPause = 1,
    kPausedForCache,
    kCacheBufferingState,
    kDemuxerCacheTime,
    kEofReached,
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
// The answer to sampleLink().
constexpr uint64_t kLinkSampleReply = 3;
// An address no protocol answers to: what a refused playlist entry becomes.
constexpr const char* kRefusedAddress = "quorvane-refused://";

MpvSession::LinkSample linkSampleOf(const mpv_node& state) {
    MpvSession::LinkSample sample;
    if (state.format != MPV_FORMAT_NODE_MAP) return sample;
    const mpv_node_list& map = *state.u.list;
    for (int i = 0; i < map.num; ++i) {
        const QByteArray key(map.keys[i]);
        const mpv_node& value = map.values[i];
        const double number = value.format == MPV_FORMAT_INT64    ? double(value.u.int64)
                              : value.format == MPV_FORMAT_DOUBLE ? value.u.double_
                                                                  : 0;
        if (key == "idle") sample.readerIdle = value.format == MPV_FORMAT_FLAG && value.u.flag;
        if (key == "underrun") sample.underrun = value.format == MPV_FORMAT_FLAG && value.u.flag;
        if (key == "cache-duration") sample.bufferedSeconds = number;
        if (key == "raw-input-rate") sample.inputBytesPerSecond = number;
        if (key == "reader-pts") sample.readerSeconds = number;
    }
    return sample;
}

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

MpvSession::MpvSession(VideoOutput output, QObject* parent) : QObject(parent) {
    keepDescriptorZeroTaken();
    // Before this core: FFmpeg's log must belong to one that outlives it.
    FfmpegLog* ffmpegLog = FfmpegLog::instance();
    mpv_ = createCore();
    if (!mpv_) {
        qWarning("media: libmpv could not be created");
        return;
    }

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
    mpv_hook_add(mpv_, kOnLoadHook, "on_load", 0);
    mpv_hook_add(mpv_, kOnPreloadedHook, "on_preloaded", 0);

    dropWatch_.setSingleShot(true);
    dropWatch_.setInterval(kDropWatchMs);
    connect(&dropWatch_, &QTimer::timeout, this, [this] {
        if (mpv_ && droppedFrames() - dropsAtFirstFrame_ >= kDroppedFramesBeforeRestart)
            restartDecoder();
    });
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

// Property changes go to the core's queue; libmpv copies the value at once.
void MpvSession::setFlagProperty(const char* name, bool on) {
    if (!mpv_) return;
    int flag = on ? 1 : 0;
    mpv_set_property_async(mpv_, 0, name, MPV_FORMAT_FLAG, &flag);
}

quint64 MpvSession::load(const QString& url, bool paused, const Opening& how) {
    if (!mpv_) return 0;
    probing_ = how.probeStreams;
    // Queued before the load, so the new file starts in the state asked for.
    setPaused(paused);
    setDecoderThreads(kQuickStartDecoderThreads);
    decoderChecked_ = false;
    decoderRestarting_ = false;
    dropWatch_.stop();
    const QByteArray demuxerOptions = liveDemuxerOptions(how.hlsPlaylist);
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

void MpvSession::sampleLink() {
    if (!mpv_ || sampling_) return;
    sampling_ =
        mpv_get_property_async(mpv_, kLinkSampleReply, "demuxer-cache-state", MPV_FORMAT_NODE) >= 0;
}

void MpvSession::stop() {
    if (!mpv_) return;
    const char* args[] = {"stop", nullptr};
    mpv_command_async(mpv_, 0, args);
}

void MpvSession::setPaused(bool paused) { setFlagProperty("pause", paused); }

void MpvSession::setVolume(int volume) {
    if (!mpv_) return;
    double value = volume;
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvSession::setMuted(bool muted) { setFlagProperty("mute", muted); }

void MpvSession::setPictureFit(bool growToFit) {
    if (!mpv_) return;
    // The picture always keeps its shape, with black bars where the area's
    // shape differs: a 4:3 channel stretched to a square area makes every
    // face fat.
    setFlagProperty("keepaspect", true);
    const char* unscaled = growToFit ? "no" : "downscale-big";
    mpv_set_property_async(mpv_, 0, "video-unscaled", MPV_FORMAT_STRING, &unscaled);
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

void MpvSession::setDecoderThreads(int threads) {
    decoderThreads_ = threads;
    int64_t value = threads;
    // Taken when the next video decoder starts.
    mpv_set_property_async(mpv_, 0, "vd-lavc-threads", MPV_FORMAT_INT64, &value);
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
        chooseDecoderThreads();
    mpv_hook_continue(mpv_, hookId);
}

// Most live streams are opened without probing, so their size is known only
// once a frame is decoded; where the demuxer knows it already, the decoder
// starts with the threads it needs.
void MpvSession::chooseDecoderThreads() {
    for (int track = 0; track < propertyText(QStringLiteral("track-list/count")).toInt(); ++track) {
        const QString at = QStringLiteral("track-list/%1/").arg(track);
        if (propertyText(at + QStringLiteral("type")) != QLatin1String("video")) continue;
        const VideoStreamShape stream{propertyText(at + QStringLiteral("codec")),
                                      propertyText(at + QStringLiteral("demux-w")).toInt(),
                                      propertyText(at + QStringLiteral("demux-h")).toInt(),
                                      propertyText(at + QStringLiteral("demux-fps")).toDouble()};
        if (stream.width > 0) {
            decoderChecked_ = true;
            const int threads = decoderThreadsFor(stream, QThread::idealThreadCount());
            if (threads != decoderThreads_) setDecoderThreads(threads);
        }
        break;
    }
}

// At the first frame, the stream's size is known: a decoder far short of the
// threads the stream wants starts again with them (true: the viewer waits for
// that one), one a little short only if it drops frames in the next seconds.
// A new decoder begins at the next key frame, so the picture of such a
// channel comes that much later, and then keeps up (a 2160p50 HEVC channel
// decoded 36 frames a second with two threads).
bool MpvSession::giveTheDecoderTheThreadsItNeeds() {
    const VideoStreamShape stream{propertyText(QStringLiteral("current-tracks/video/codec")),
                                  propertyText(QStringLiteral("video-params/w")).toInt(),
                                  propertyText(QStringLiteral("video-params/h")).toInt(),
                                  propertyText(QStringLiteral("estimated-vf-fps")).toDouble()};
    wantedDecoderThreads_ = decoderThreadsFor(stream, QThread::idealThreadCount());
    switch (decoderChangeFor(decoderThreads_, wantedDecoderThreads_)) {
        case DecoderChange::Keep:
            return false;
        case DecoderChange::RestartNow:
            return restartDecoder();
        case DecoderChange::RestartIfDropping:
            dropsAtFirstFrame_ = droppedFrames();
            dropWatch_.start();
            return false;
    }
    return false;
}

int MpvSession::droppedFrames() const {
    return propertyText(QStringLiteral("frame-drop-count")).toInt() +
           propertyText(QStringLiteral("decoder-frame-drop-count")).toInt();
}

bool MpvSession::restartDecoder() {
    const QByteArray track = propertyText(QStringLiteral("current-tracks/video/id")).toLatin1();
    if (track.isEmpty()) return false;
    setDecoderThreads(wantedDecoderThreads_);
    // Choosing the track again starts a new decoder, which takes the new count.
    const char* none = "no";
    mpv_set_property_async(mpv_, 0, "vid", MPV_FORMAT_STRING, &none);
    const char* id = track.constData();
    mpv_set_property_async(mpv_, 0, "vid", MPV_FORMAT_STRING, &id);
    decoderRestarting_ = true;
    return true;
}

QString MpvSession::propertyText(const QString& name) const {
    if (!mpv_) return {};
    char* text = mpv_get_property_string(mpv_, name.toUtf8().constData());
    if (!text) return {};
    QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

QImage MpvSession::shownPicture() const {
    if (!mpv_) return {};
    const char* args[] = {"screenshot-raw", "video", nullptr};
    mpv_node result;
    if (mpv_command_ret(mpv_, args, &result) < 0) return {};
    QImage picture;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        int64_t w = 0, h = 0, stride = 0;
        const mpv_byte_array* data = nullptr;
        bool bgr0 = false;
        for (int i = 0; i < result.u.list->num; ++i) {
            const char* key = result.u.list->keys[i];
            const mpv_node& value = result.u.list->values[i];
            if (value.format == MPV_FORMAT_INT64) {
                if (qstrcmp(key, "w") == 0) w = value.u.int64;
                if (qstrcmp(key, "h") == 0) h = value.u.int64;
                if (qstrcmp(key, "stride") == 0) stride = value.u.int64;
            } else if (value.format == MPV_FORMAT_STRING && qstrcmp(key, "format") == 0) {
                bgr0 = qstrcmp(value.u.string, "bgr0") == 0;
            } else if (value.format == MPV_FORMAT_BYTE_ARRAY && qstrcmp(key, "data") == 0) {
                data = value.u.ba;
            }
        }
        // bgr0 in memory is what QImage calls RGB32 on a little-endian machine.
        if (bgr0 && data && w > 0 && h > 0 && stride >= w * 4 && data->size >= size_t(stride * h))
            picture = QImage(static_cast<const uchar*>(data->data), int(w), int(h), int(stride),
                             QImage::Format_RGB32)
                          .copy();
    }
    mpv_free_node_contents(&result);
    return picture;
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
            if (!decoderChecked_) {
                decoderChecked_ = true;
                if (giveTheDecoderTheThreadsItNeeds()) break;
            }
            decoderRestarting_ = false;
            emit playbackRestarted();
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            if (propertyText(QStringLiteral("video-params/w")).toInt() <= 0) break;
            // libmpv shows a stream's first picture as soon as it is decoded,
            // and starts playing once the sound is ready too.
            emit pictureShown();
            if (decoderRestarting_) {
                decoderRestarting_ = false;
                emit playbackRestarted();
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(event.data);
            EndReason reason = EndReason::Other;
            if (end->reason == MPV_END_FILE_REASON_EOF) reason = EndReason::Eof;
            if (end->reason == MPV_END_FILE_REASON_STOP) reason = EndReason::Stopped;
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                reason = end->error == MPV_ERROR_UNKNOWN_FORMAT    ? EndReason::UnknownFormat
                         : end->error == MPV_ERROR_NOTHING_TO_PLAY ? EndReason::NothingToPlay
                                                                   : EndReason::Error;
            if (end->reason == MPV_END_FILE_REASON_REDIRECT) reason = EndReason::Redirect;
            emit fileEnded(end->playlist_entry_id, reason, end->playlist_insert_id);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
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
                    if (p.format == MPV_FORMAT_DOUBLE)
                        emit cacheEndChanged(*static_cast<double*>(p.data));
                    break;
                case kEofReached:
                    if (flagOf(p)) emit eofReached();
                    break;
                default:
                    break;
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* log = static_cast<mpv_event_log_message*>(event.data);
            if (logToStderr_) printCoreLogLine("mpv", *log);
            break;
        }
        case MPV_EVENT_GET_PROPERTY_REPLY:
            if (event.reply_userdata == kLinkSampleReply) {
                sampling_ = false;
                const auto& p = *static_cast<mpv_event_property*>(event.data);
                if (event.error >= 0 && p.format == MPV_FORMAT_NODE)
                    emit linkSampled(linkSampleOf(*static_cast<mpv_node*>(p.data)));
            }
            break;
        case MPV_EVENT_COMMAND_REPLY:
            handleCommandReply(event);
            break;
        case MPV_EVENT_HOOK:
            if (event.reply_userdata == kOnLoadHook)
                checkAddressBeforeOpening(static_cast<mpv_event_hook*>(event.data)->id);
            if (event.reply_userdata == kOnPreloadedHook)
                streamOpened(static_cast<mpv_event_hook*>(event.data)->id);
            break;
        case MPV_EVENT_SHUTDOWN:
            break;
        default:
            break;
    }
}
