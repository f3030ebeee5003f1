#include "platform/media/player/media_player.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "platform/media/engine/engine_options.h"
#include "platform/media/rack/engine_rotation.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/engine/freed_memory.h"
#include "platform/media/picture/full_screen_window.h"
#include "platform/media/channel/hls_playlist.h"
#include "platform/media/channel/link_probe.h"
#include "platform/media/channel/link_relay.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/engine/mpv_session.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/player/playback_state.h"
#include "platform/media/player/player_params.h"
#include "platform/media/channel/playlist_fetch.h"
#include "platform/media/picture/render_surface.h"
#include "platform/media/channel/request_budget.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/player/status_text.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/channel/variant_chooser.h"
#include "platform/media/picture/video_surface.h"
#include "platform/media/player/volume.h"

namespace {

// A stream that has shown no frame this long after its address was set is
// given up, whatever FFmpeg is still trying: the viewer gets a clear status.
constexpr int kOpenTimeoutMs = 12000;

constexpr int kStopsPutOffMs = 1500;
constexpr int kVolumeNoticeMs = 1500;

// A channel that dropped is opened again after a pause that grows from half a
// second up to a few seconds (so a server that comes back plays again within
// seconds), for ten minutes before it is given up.
constexpr int kFirstRetryPauseMs = 500;
constexpr int kLongestRetryPauseMs = 3000;
constexpr qint64 kHealingBudgetMs = 10 * 60 * 1000;

// How often the playing engine's buffer is looked at: often enough to see a
// segment of a fast link come in as more than one reading.
constexpr int kLinkSampleMs = 100;
// The picture has stood still waiting for data this many readings before the
// viewer is told.
constexpr int kStarvedSamples = 6;
// A step up takes over only once the higher bit rate has this much buffered: a
// link that drops just after it would otherwise find it with nothing in hand.
constexpr double kStepUpBufferSeconds = 2.5;
// ...and is given up when it has not got there in this long (the link does
// not carry both while the new one fills).
constexpr qint64 kStepUpGiveUpMs = 12000;
// Where the engine goes to the network itself (no LinkRelay to cut it off), a
// step down from a link that dropped lets go of the stream playing when it
// holds less than this (else at a quarter of it), since its connection keeps
// the slower line from the lower bit rate (docs/media-measurements.md).
constexpr double kLetGoBufferSeconds = 2.0;

// What the link carried for each channel with several bit rates (bit/s), by
// its address: where it starts the next time.
QHash<QString, qint64>& linkShownBefore() {
    static QHash<QString, qint64> shown;
    return shown;
}

// Where the engines draw: libmpv's own window inside ours needs X11; other
// platforms (Wayland without X) get frames drawn by the program through the
// render API, and QUORVANE_VIDEO_OUTPUT=libmpv asks for that on X11 too. The
// offscreen platform has no windows to draw into: libmpv still decodes and
// reports everything with vo=null, only the picture is missing.
VideoLayers* makeVideoLayers() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen")) return nullptr;
    if (platform == QLatin1String("xcb") &&
        qEnvironmentVariable("QUORVANE_VIDEO_OUTPUT").trimmed() != QLatin1String("libmpv"))
        return new VideoSurface;
    return new RenderSurface;
}

}  // namespace

// One libmpv core and what the player knows of it, whichever core plays the
// channel asked for: what a switch back to the channel it holds needs.
struct Engine {
    std::unique_ptr<MpvSession> session;
    bool attached = false;  // draws into its layer of the surface (or cannot)
    EngineSlot slot;        // holdsStream: asked to play something and not stopped since
    quint64 request = 0;    // its last load
    qint64 entry = -1;      // the playlist entry of that load
    qint64 activeEntry = -1;
    bool hasVideo = true;
    bool paused = false;
    bool stopping = false;        // let go of its channel: paused, stopped once the switch is over
    MpvSession::Opening opening;  // how its last load opened the address
    // The bit rates of the channel it plays when that is a master playlist.
    QList<HlsVariant> variants;
    std::unique_ptr<VariantChooser> chooser;
    // What its bit rates' requests go through (one for each stream it loads), and the one of
    // the stream it lets go of, until that has ended.
    std::unique_ptr<LinkRelay> relay;
    std::unique_ptr<LinkRelay> leavingRelay;
    bool relayed() const { return relay && !opening.httpProxy.isEmpty(); }
};

struct MediaPlayer::Private {
    PlayerParams params;
    // A channel switch opens the new channel in a core that holds nothing
    // while the one that played lets go of the channel before, or keeps it
    // (see engine_rotation.h). Letting go waits for FFmpeg's network read to
    // notice, until data comes or its tenth-of-a-second poll wakes; in a single
    // core the next channel waited behind it. Cores are made when a switch
    // finds none free.
    Engine engines[kEngineSlots];
    int current = 0;
    int kept = -1;  // the core that keeps the channel just left, or -1
    int keepSeconds = 0;
    QTimer keepTimer;
    // Stops put off until the channel switched to shows (or this runs out).
    QTimer stopsPutOff;
    // Null before the first channel is asked for.
    MpvSession* session() const { return engines[current].session.get(); }
    PlaybackState playback;
    QVBoxLayout* layout = nullptr;
    PictureArea* picture = nullptr;
    VideoLayers* surface = nullptr;                // null on the offscreen platform
    FullScreenWindow* fullScreenWindow = nullptr;  // made on first use
    MiniControlBar* bar = nullptr;
    RequestBudget requests;  // what the channel asked for may ask of the network
    QTimer openTimeout;
    QElapsedTimer openedAt;  // since the address was last given to an engine
    QTimer retryPause;
    int retries = 0;
    QElapsedTimer healingSince;
    QString url;
    QString address;  // url as the engine gets it
    bool fullScreen = false;
    int volume = 100;
    bool muted = false;
    QNetworkAccessManager* network = nullptr;  // made for the first playlist read
    std::unique_ptr<PlaylistFetch> playlistFetch;
    qint64 heldEndEntry = -1;  // the failed open whose answer is being read
    // A step to another bit rate: the core that opens it, and the variant.
    int stepCore = -1;
    int stepVariant = -1;
    std::unique_ptr<LinkProbe> probe;  // of the next bit rate up
    QUrl probedSegment;                // the last one a probe downloaded
    bool steppingDown = false;         // the step under way is to a lower bit rate
    qint64 stepAskedAt = 0;
    // The current core's stream is let go until the step down shows: its
    // connection would keep the line from the lower bit rate.
    bool holdingForStep = false;
    double lastBufferedSeconds = 0;  // the current core's, at its last sample
    QTimer linkWatch;
    QElapsedTimer linkClock;
    int starvedSamples = 0;
    double readerSeconds = -1;                // at the last sample
    std::optional<PlayState> publishedState;  // none before the first publish
    QString publishedStatus;
};

MediaPlayer::MediaPlayer(const Params& params, QWidget* parent) : QWidget(parent), d(new Private) {
    d->params = PlayerParams::parse(params);
    if (!d->params.enableContextMenu) setContextMenuPolicy(Qt::NoContextMenu);

    d->surface = makeVideoLayers();
    d->picture = new PictureArea(d->surface, this);
    d->keepSeconds = keptChannelSeconds();
    d->keepTimer.setSingleShot(true);
    d->stopsPutOff.setSingleShot(true);
    d->stopsPutOff.setInterval(kStopsPutOffMs);
    connect(&d->stopsPutOff, &QTimer::timeout, this, [this] { stopWhatWasPutOff(); });
    // The channel left has not been taken back in time: it goes.
    connect(&d->keepTimer, &QTimer::timeout, this, [this] {
        if (d->kept >= 0) stopEngine(d->kept);
        d->kept = -1;
    });

    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->layout->setSpacing(0);
    d->layout->addWidget(d->picture, 1);
    if (d->params.showsControlBar()) {
        d->bar = new MiniControlBar(this);
        d->bar->setVolume(d->params.volume);
        d->bar->setMuted(d->params.mute);
        d->layout->addWidget(d->bar);
    }

    if (d->surface)
        connect(d->surface, &VideoLayers::layerWindowGoing, this,
                [this](int layer) { endEngineOfLayer(layer); });
    connect(d->picture, &PictureArea::leaveFullScreenRequested, this,
            [this] { setFullScreen(false); });
    // In only while a stream plays, as by the full-screen button; out always.
    connect(d->picture, &PictureArea::doubleClicked, this, [this] {
        if (d->fullScreen || playState() == PlayState::Playing) setFullScreen(!d->fullScreen);
    });
    connect(d->picture, &PictureArea::wheelTurned, this, [this](int steps) {
        setVolume(d->volume + steps * player_volume::kStep);
        showNotice(volumeReadout(), kVolumeNoticeMs);
    });
    d->volume = player_volume::held(d->params.volume);
    d->muted = d->params.mute;

    // The log carries every core's requests; a kept channel's few count with
    // the channel asked for.
    connect(FfmpegLog::instance(), &FfmpegLog::message, &d->requests, &RequestBudget::logLine);
    connect(&d->requests, &RequestBudget::exceeded, this, [this] { giveUpTheChannel(); });
    // A stream whose header claims a picture larger than television has: the
    // decoder refuses every picture, and nothing would ever show.
    connect(FfmpegLog::instance(), &FfmpegLog::message, this,
            [this](const QByteArray&, const QByteArray&, const QByteArray& text) {
                if (saysPictureIsTooLarge(text) && d->playback.isOpening()) giveUpTheChannel();
            });

    d->openTimeout.setSingleShot(true);
    d->openTimeout.setInterval(kOpenTimeoutMs);
    connect(&d->openTimeout, &QTimer::timeout, this, [this] {
        if (!d->playback.isOpening()) return;
        d->playback.timedOut();
        stopEngine(d->current);
        publish();
    });
    d->linkClock.start();
    d->linkWatch.setInterval(kLinkSampleMs);
    connect(&d->linkWatch, &QTimer::timeout, this, [this] {
        if (d->session() && d->playback.showsPicture()) d->session()->sampleLink();
        if (d->stepCore >= 0 && !d->steppingDown && d->engines[d->stepCore].slot.showsFrames)
            d->engines[d->stepCore].session->sampleLink();
    });
    d->linkWatch.start();
    d->retryPause.setSingleShot(true);
    connect(&d->retryPause, &QTimer::timeout, this, [this] {
        if (!d->playback.needsRetry()) return;
        if (d->healingSince.elapsed() > kHealingBudgetMs) {
            d->playback.retriesExhausted();
        } else {
            d->requests.reopened();
            if (const quint64 request = loadInto(d->current, d->address, false, {})) {
                d->playback.retryRequested(request);
                d->openTimeout.start();
                d->openedAt.start();
            }
        }
        publish();
    });

    wireControlBar();
    if (isNetworkStreamUrl(d->params.url.trimmed())) setURL(d->params.url);
    publish();
}

MediaPlayer::~MediaPlayer() {
    // libmpv's window lives inside the picture's, and a render context must go
    // before its core: the cores go first. The picture may be in the
    // full-screen window just now; it goes either way.
    for (int layer = 0; layer < kEngineSlots; ++layer) {
        if (d->surface) d->surface->detach(layer);
        d->engines[layer].session.reset();
    }
    delete d->picture;
    d->picture = nullptr;
    d->surface = nullptr;
}

void MediaPlayer::showEvent(QShowEvent* event) {
    attachPicture();
    QWidget::showEvent(event);
}

void MediaPlayer::attachPicture() {
    if (!d->surface) return;
    for (int layer = 0; layer < kEngineSlots; ++layer) {
        Engine& engine = d->engines[layer];
        if (engine.attached || !engine.session || !engine.session->isValid()) continue;
        engine.attached = true;
        if (!d->surface->attach(layer, *engine.session))
            qWarning("media: the picture cannot be drawn here");
    }
}

std::unique_ptr<MpvSession> MediaPlayer::makeSession() const {
    if (qobject_cast<VideoSurface*>(d->surface))
        return std::make_unique<MpvSession>(MpvSession::VideoOutput::NativeWindow);
    if (d->surface) return std::make_unique<MpvSession>(MpvSession::VideoOutput::RenderApi);
    return std::make_unique<MpvSession>(MpvSession::VideoOutput::None);
}

void MediaPlayer::prepareSession(int index) {
    MpvSession* s = d->engines[index].session.get();
    s->setVolume(d->volume);
    s->setMuted(d->muted);
    s->setPictureFit(d->params.stretchToFit);
    wireSession(s);
    wireEngineFacts(index);
}

void MediaPlayer::endEngineOfLayer(int layer) {
    Engine& engine = d->engines[layer];
    if (!engine.session || !engine.session->isValid()) return;
    // Closing the window that holds the picture destroys the native windows
    // at once; libmpv's output would then work on a window that is gone. The
    // player plays nothing from here on.
    d->surface->detach(layer);
    engine.session->end();
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    if (layer == d->kept) d->kept = -1;
    if (layer != d->current) return;
    d->openTimeout.stop();
    d->retryPause.stop();
    d->playback.engineMissing();
    publish();
}

void MediaPlayer::giveUpTheChannel() {
    // Not opened again by itself: a playlist that leads the engine round in
    // circles or to thousands of dead segments, a picture too large to decode.
    d->openTimeout.stop();
    d->retryPause.stop();
    d->playlistFetch.reset();
    cancelVariantStep();
    d->playback.loadFailed();
    stopEngine(d->current);
    publish();
}

void MediaPlayer::stopEngine(int index) {
    Engine& engine = d->engines[index];
    if (engine.session) engine.session->stop();
    dropRelay(index);
    engine.stopping = false;
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    if (index == d->kept) {
        d->kept = -1;
        d->keepTimer.stop();
    }
}

void MediaPlayer::stopAfterTheSwitch(int index) {
    // Ending a stream, and the still picture libmpv sets up when it goes idle,
    // cost the machine a few milliseconds each, right when the channel switched
    // to decodes its first frame: the core pauses now and stops once that frame
    // is on the screen. It counts as free meanwhile.
    Engine& engine = d->engines[index];
    if (!engine.session) return;
    engine.session->setPaused(true);
    engine.session->setMuted(true);
    engine.stopping = true;
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    if (index == d->kept) {
        d->kept = -1;
        d->keepTimer.stop();
    }
    d->stopsPutOff.start();
}

void MediaPlayer::stopWhatWasPutOff() {
    d->stopsPutOff.stop();
    for (int i = 0; i < kEngineSlots; ++i)
        if (d->engines[i].stopping) stopEngine(i);
}

bool MediaPlayer::switchEngines() {
    std::array<EngineSlot, kEngineSlots> cores;
    for (int i = 0; i < kEngineSlots; ++i) {
        cores[i] = d->engines[i].slot;
        // A core that ended with its window takes no channel.
        if (d->engines[i].session && !d->engines[i].session->isValid())
            cores[i].exists = cores[i].holdsStream = true;
    }
    const ChannelSwitch plan =
        planChannelSwitch(cores, d->current, d->kept, d->address, d->keepSeconds > 0);
    if (plan.next == d->current) return false;
    Engine& next = d->engines[plan.next];
    if (plan.make) {
        next.session = makeSession();
        if (!next.session->isValid()) {
            next.session.reset();
            stopEngine(d->current);
            return false;  // the one core then switches on its own
        }
        next.slot.exists = true;
        prepareSession(plan.next);
    }
    for (int index : plan.stop) stopAfterTheSwitch(index);
    // The core that takes the channel loads it over what it still holds.
    next.stopping = false;
    d->kept = plan.kept;
    if (d->kept >= 0) {
        // Hidden and silent until it is taken back or its time runs out.
        d->engines[d->kept].session->setMuted(true);
        d->keepTimer.start(d->keepSeconds * 1000);
    } else {
        d->keepTimer.stop();
    }
    d->current = plan.next;
    if (d->surface) d->surface->showLayer(plan.next);
    if (plan.takeBack) {
        next.session->setMuted(d->muted);
        d->playback.engineChanged(next.paused);
        d->playback.channelKeptPlaying(next.activeEntry, next.paused, next.hasVideo);
        return true;
    }
    // load() sets the new core's pause flag to this before it opens anything.
    d->playback.engineChanged(!d->params.autoStart);
    next.session->setMuted(d->muted);
    return false;
}

void MediaPlayer::wireEngineFacts(int index) {
    Engine* engine = &d->engines[index];
    MpvSession* s = engine->session.get();
    connect(s, &MpvSession::loadAccepted, this, [engine](quint64 request, qint64 entry) {
        if (request == engine->request) engine->entry = entry;
    });
    connect(s, &MpvSession::fileStarted, this,
            [engine](qint64 entry) { engine->activeEntry = entry; });
    connect(s, &MpvSession::tracksKnown, this, [engine](bool video) {
        if (engine->activeEntry == engine->entry) engine->hasVideo = video;
    });
    connect(s, &MpvSession::playbackRestarted, this, [this, index, engine] {
        if (engine->slot.holdsStream && engine->activeEntry == engine->entry)
            engine->slot.showsFrames = true;
        if (index == d->stepCore && engine->slot.showsFrames && d->steppingDown)
            finishVariantStep();
    });
    connect(s, &MpvSession::linkSampled, this,
            [this, index](const MpvSession::LinkSample& sample) { linkSampled(index, sample); });
    connect(s, &MpvSession::fileEnded, this, [this, index, engine](qint64 entry) {
        if (engine->leavingRelay) {
            d->requests.relayClosed(engine->leavingRelay->port());
            engine->leavingRelay.reset();
        }
        if (entry != engine->entry) return;
        if (index == d->stepCore) stepFailed();
        engine->slot.showsFrames = false;
        // A channel that ended on its own can only be opened anew.
        if (index != d->current) {
            engine->slot.holdsStream = false;
            if (index == d->kept) d->kept = -1;
        }
    });
    connect(s, &MpvSession::pauseChanged, this, [engine](bool on) { engine->paused = on; });
}

void MediaPlayer::wireSession(MpvSession* s) {
    PlaybackState& p = d->playback;
    // Only the core that holds the channel asked for counts; the other one's
    // events are those of the channel it lets go of.
    auto after = [this, s](auto step) {
        return [this, s, step](auto... args) {
            if (s != d->session()) return;
            step(args...);
            publish();
        };
    };
    connect(s, &MpvSession::loadAccepted, this,
            after([&p](quint64 request, qint64 id) { p.loadAccepted(request, id); }));
    connect(s, &MpvSession::loadRejected, this,
            after([&p](quint64 request) { p.loadRejected(request); }));
    connect(s, &MpvSession::fileStarted, this, after([&p](qint64 id) { p.fileStarted(id); }));
    connect(s, &MpvSession::fileLoaded, this, after([&p, s] {
                p.fileLoaded();
                p.lengthKnown(!s->propertyText(QStringLiteral("duration")).isEmpty());
            }));
    connect(s, &MpvSession::tracksKnown, this, after([&p](bool video) { p.tracksKnown(video); }));
    connect(s, &MpvSession::playbackRestarted, this, after([&p] { p.playbackRestarted(); }));
    connect(s, &MpvSession::pictureShown, this, after([&p] { p.pictureShown(); }));
    // Opened again, probed, within the same open's time and request budget.
    connect(s, &MpvSession::soundTrackMissing, this, after([this, s, &p] {
                Engine& engine = d->engines[d->current];
                MpvSession::Opening how = engine.opening;
                how.probeStreams = true;
                const QString url = engine.opening.hlsPlaylist
                                        ? engine.session->propertyText(QStringLiteral("path"))
                                        : d->address;
                const quint64 request = loadInto(d->current, url.isEmpty() ? d->address : url,
                                                 !d->params.autoStart, how, engine.relayed());
                if (request != 0) p.loadRequested(request);
            }));
    connect(
        s, &MpvSession::fileEnded, this,
        after([this, &p](qint64 id, MpvSession::EndReason reason, qint64 inserted) {
            if (reason == MpvSession::EndReason::Redirect) {
                p.fileRedirected(id, inserted);
                return;
            }
            // Let go of for a step down: the lower bit rate takes over.
            Engine& engine = d->engines[d->current];
            if (d->holdingForStep && (reason == MpvSession::EndReason::Stopped || engine.relayed()))
                return;
            if (reason == MpvSession::EndReason::UnknownFormat && !engine.opening.hlsPlaylist &&
                id == engine.entry && p.isOpening() && !d->playlistFetch) {
                readPlaylist(id);
                return;
            }
            // A variant that does not open while the channel opens: another one of its
            // bit rates, within the same open's time and request budget.
            if (engine.chooser && id == engine.entry && p.isOpening() &&
                reason != MpvSession::EndReason::Stopped) {
                const int other = engine.chooser->failed();
                if (other >= 0) {
                    openVariant(d->current, other);
                    return;
                }
            }
            if (reason == MpvSession::EndReason::NothingToPlay) {
                p.endedWithNothingToPlay(id);
                return;
            }
            // FFmpeg reports a server that never answered as a plain failure
            // once the network timeout has run out.
            const bool networkGaveUp = d->openedAt.elapsed() >= kNetworkTimeoutSeconds * 1000 - 500;
            p.fileEnded(id, reason == MpvSession::EndReason::Eof,
                        reason == MpvSession::EndReason::Error ||
                            reason == MpvSession::EndReason::UnknownFormat ||
                            reason == MpvSession::EndReason::Other,
                        networkGaveUp);
        }));
    connect(s, &MpvSession::eofReached, this, after([&p] { p.eofReached(); }));
    connect(s, &MpvSession::pauseChanged, this, after([this, &p](bool on) {
                if (!d->holdingForStep || d->engines[d->current].relayed()) p.pauseChanged(on);
            }));
    connect(s, &MpvSession::pausedForCacheChanged, this,
            after([&p](bool on) { p.pausedForCacheChanged(on); }));
    connect(s, &MpvSession::bufferingChanged, this,
            after([&p](int percent) { p.bufferingChanged(percent); }));
    connect(s, &MpvSession::cacheEndChanged, this,
            after([&p](double seconds) { p.cacheEndChanged(seconds); }));
    connect(s, &MpvSession::reconnecting, this, after([&p] { p.reconnecting(); }));
    // The other core has let go of its channel (libmpv reports the end once the
    // stream, its demuxer and decoders are gone).
    connect(s, &MpvSession::fileEnded, this, [this, s] {
        if (s != d->session()) returnFreedMemoryToTheSystem();
    });
}

void MediaPlayer::wireControlBar() {
    if (!d->bar) return;
    connect(d->bar, &MiniControlBar::playPauseClicked, this, [this] {
        if (togglePause() || d->url.isEmpty()) return;
        // Stopped, ended or failed: start the channel again.
        const bool autoStart = d->params.autoStart;
        d->params.autoStart = true;
        setURL(d->url);
        d->params.autoStart = autoStart;
    });
    connect(d->bar, &MiniControlBar::stopClicked, this, [this] {
        d->openTimeout.stop();
        d->retryPause.stop();
        d->playback.stoppedByUser();
        stopEngine(d->current);
        publish();
    });
    connect(d->bar, &MiniControlBar::muteToggled, this, [this](bool muted) { setMuted(muted); });
    connect(d->bar, &MiniControlBar::volumeChanged, this,
            [this](int volume) { setVolume(volume); });
}

bool MediaPlayer::haveEngine() {
    Engine& first = d->engines[0];
    if (!first.slot.exists) {
        // The first core is made for the first channel asked for: a player
        // that has played nothing yet keeps no core (some 20 MiB, and its
        // threads), nor its video output.
        first.slot.exists = true;
        first.session = makeSession();
        if (first.session->isValid())
            prepareSession(0);
        else {
            d->playback.engineMissing();
        }
    }
    return d->session() && d->session()->isValid();
}

void MediaPlayer::setURL(const QString& url) {
    d->url = url;
    if (!haveEngine()) {
        publish();
        return;
    }
    d->openTimeout.stop();
    d->retryPause.stop();
    d->retries = 0;
    d->playlistFetch.reset();
    cancelVariantStep();
    d->address = playableStreamUrl(url.trimmed());
    if (d->address.isEmpty()) {
        stopEngine(d->current);
        d->playback.refused();
    } else if (switchEngines()) {
        // Back to the channel just left: it plays on where it was kept.
        d->requests.channelOpened();
        d->requests.pictureShown();
    } else {
        attachPicture();
        const quint64 request = loadInto(d->current, d->address, !d->params.autoStart, {});
        if (request == 0) {
            d->playback.loadFailed();
        } else {
            d->playback.loadRequested(request);
            d->openTimeout.start();
            d->openedAt.start();
            d->requests.channelOpened();
            emit streamOpened(d->address);
        }
    }
    publish();
}

quint64 MediaPlayer::loadInto(int index, const QString& url, bool paused, MpvSession::Opening how,
                              bool relayed) {
    Engine& engine = d->engines[index];
    how.httpProxy.clear();
    // The relay is there while a channel that needs it plays, and for nobody else; each
    // stream has one of its own, as the one this core held may read on until the new one
    // replaces it.
    dropRelay(index);
    if (relayed) {
        engine.relay = std::make_unique<LinkRelay>();
        d->requests.relayOpened(engine.relay->port());
        engine.relay->onRequest(this, [this] { d->requests.requestsMade(1); });
        engine.relay->allowOnly(channelAddresses(url, how));
        how.httpProxy = engine.relay->proxyUrl();
    }
    const quint64 request = engine.session->load(url, paused, how);
    engine.request = request;
    engine.entry = engine.activeEntry = -1;
    engine.hasVideo = true;
    engine.slot.holdsStream = true;
    engine.slot.showsFrames = false;
    engine.slot.address = d->address;
    engine.opening = how;
    if (!how.hlsPlaylist) {
        engine.variants.clear();
        engine.chooser.reset();
    }
    return request;
}

void MediaPlayer::dropRelay(int index) {
    Engine& engine = d->engines[index];
    if (!engine.relay) return;
    // Its stream reads on until the engine has let go of it: cut off, its downloads wait
    // quietly until then. Closed under it, FFmpeg tried each of them again at once (through
    // the same relay reopened, from the start of its segment), and the channel playing showed
    // as reconnecting while it did.
    engine.relay->cut();
    if (engine.leavingRelay) d->requests.relayClosed(engine.leavingRelay->port());
    engine.leavingRelay = std::move(engine.relay);
}

// What a relayed stream may reach: the channel's address, the bit rates its
// master playlist offers and their sound.
QList<QUrl> MediaPlayer::channelAddresses(const QString& url,
                                          const MpvSession::Opening& how) const {
    QList<QUrl> addresses = {QUrl(d->address), QUrl(url)};
    if (!how.audioUrl.isEmpty()) addresses.append(QUrl(how.audioUrl));
    for (const Engine& engine : d->engines)
        for (const HlsVariant& v : engine.variants) {
            addresses.append(v.uri);
            if (!v.audioUri.isEmpty()) addresses.append(v.audioUri);
        }
    return addresses;
}

void MediaPlayer::readPlaylist(qint64 endedEntry) {
    if (!d->network) d->network = new QNetworkAccessManager(this);
    d->heldEndEntry = endedEntry;
    d->playlistFetch = std::make_unique<PlaylistFetch>(*d->network, QUrl(d->address));
    connect(d->playlistFetch.get(), &PlaylistFetch::finished, this, [this] {
        // Its own signal: it goes once this has returned.
        std::unique_ptr<PlaylistFetch> fetch = std::move(d->playlistFetch);
        playlistRead(*fetch);
        fetch.release()->deleteLater();
    });
    d->playlistFetch->start();
}

void MediaPlayer::playlistRead(const PlaylistFetch& fetch) {
    d->requests.requestsMade(fetch.requests());
    if (!d->playback.isOpening()) return;  // over its budget, or given up meanwhile
    if (fetch.bitsPerSecond() > 0) linkShownBefore().insert(d->address, fetch.bitsPerSecond());
    const HlsPlaylist playlist =
        fetch.isPlaylist() ? readHlsPlaylist(fetch.body(), fetch.finalUrl()) : HlsPlaylist{};
    Engine& engine = d->engines[d->current];
    MpvSession::Opening how;
    how.hlsPlaylist = true;
    QString url;
    QList<HlsVariant> variants;
    std::unique_ptr<VariantChooser> chooser;
    if (playlist.kind == HlsPlaylist::Kind::Media) {
        url = d->address;
    } else if (playlist.kind == HlsPlaylist::Kind::Master) {
        for (const HlsVariant& v : playlist.variants)
            // A master that names itself as its variant would be read by FFmpeg as a
            // master again, and again: left out.
            if (!playableStreamUrl(v.uri.toString()).isEmpty() && v.uri != fetch.finalUrl() &&
                v.uri != QUrl(d->address))
                variants.append(v);
        QList<qint64> bandwidths;
        for (const HlsVariant& v : variants) bandwidths.append(v.bandwidth);
        if (!variants.isEmpty()) {
            chooser =
                std::make_unique<VariantChooser>(bandwidths, linkShownBefore().value(d->address));
            url = variants[chooser->current()].uri.toString();
        }
    }
    if (url.isEmpty()) {
        // Not a playlist, or one that names nothing a channel may play: the
        // server answered (no demuxer took it), with nothing to play.
        d->playback.endedWithNothingToPlay(d->heldEndEntry);
        publish();
        return;
    }
    if (chooser) {
        engine.variants = variants;
        engine.chooser = std::move(chooser);
        openVariant(d->current, engine.chooser->current());
        return;
    }
    const quint64 request = loadInto(d->current, url, !d->params.autoStart, how);
    if (request != 0)
        d->playback.loadRequested(request);
    else
        d->playback.loadFailed();
    publish();
}

void MediaPlayer::openVariant(int index, int variant) {
    Engine& engine = d->engines[index];
    const HlsVariant& v = engine.variants[variant];
    MpvSession::Opening how;
    how.hlsPlaylist = true;
    if (!v.audioUri.isEmpty()) how.audioUrl = playableStreamUrl(v.audioUri.toString());
    const quint64 request =
        loadInto(index, playableStreamUrl(v.uri.toString()), !d->params.autoStart, how, true);
    if (request != 0) {
        d->playback.loadRequested(request);
    } else {
        d->playback.loadFailed();
    }
    publish();
}

qint64 MediaPlayer::variantBandwidth() const {
    const Engine& engine = d->engines[d->current];
    return engine.chooser ? engine.variants[engine.chooser->current()].bandwidth : 0;
}

void MediaPlayer::linkSampled(int index, const MpvSession::LinkSample& sample) {
    if (index == d->stepCore && !d->steppingDown) {
        if (sample.bufferedSeconds >= kStepUpBufferSeconds)
            finishVariantStep();
        else if (d->linkClock.elapsed() - d->stepAskedAt > kStepUpGiveUpMs)
            giveUpStepUp();
        return;
    }
    if (index != d->current) return;
    Engine& engine = d->engines[index];
    // libmpv does not pause for its cache here (see engine_options.cpp): a
    // starved picture simply stands still, and the viewer is told why.
    // A live channel's buffer is often nearly empty, its data taken as it
    // comes: only playback that stands still while it waits is starved.
    const bool standsStill = sample.readerSeconds == d->readerSeconds;
    d->readerSeconds = sample.readerSeconds;
    const bool starvedNow = sample.underrun && standsStill && !engine.paused;
    d->starvedSamples = starvedNow ? d->starvedSamples + 1 : 0;
    const bool starved = d->starvedSamples >= kStarvedSamples;
    const LinkRelay::Reading link = engine.relayed() ? engine.relay->take() : LinkRelay::Reading{};
    if (d->holdingForStep) {
        // Cut off the network, it plays on what it holds until the lower bit rate shows.
        if (!engine.relayed()) return;
        const PlaybackStatus before = d->playback.status();
        d->playback.starvedChanged(starved);
        if (d->playback.status() != before) publish();
        return;
    }
    d->lastBufferedSeconds = sample.bufferedSeconds;
    if (d->stepCore >= 0 && d->steppingDown &&
        (starved || sample.bufferedSeconds < kLetGoBufferSeconds / 4)) {
        holdForStep();
        return;
    }
    const PlaybackStatus statusBefore = d->playback.status();
    d->playback.starvedChanged(starved);
    if (engine.chooser && !engine.paused) {
        VariantChooser::Sample s;
        s.atMs = d->linkClock.elapsed();
        s.readerIdle = sample.readerIdle;
        s.bufferedSeconds = sample.bufferedSeconds;
        s.inputBytesPerSecond = sample.inputBytesPerSecond;
        s.stalled = starved;
        s.readerSeconds = sample.readerSeconds;
        if (engine.relayed()) {
            s.linkBytes = link.bytes;
            s.linkBusyMs = link.busyMs;
        }
        const int step = engine.chooser->sample(s);
        if (step >= 0 && qEnvironmentVariableIsSet("QUORVANE_MPV_LOG"))
            qInfo(
                "media: variant %d -> %d: buffered %.2f s, reader %s, input %.0f kbit/s, "
                "link estimate %lld kbit/s%s%s",
                engine.chooser->current(), step, sample.bufferedSeconds,
                sample.readerIdle ? "idle" : "reading", sample.inputBytesPerSecond * 8 / 1000,
                engine.chooser->linkEstimate() / 1000, starved ? ", stalled" : "",
                d->stepCore >= 0 ? ", while a step fills" : "");
        if (engine.chooser->linkEstimate() > 0)
            linkShownBefore().insert(d->address, engine.chooser->linkEstimate());
        // The link dropped while a higher bit rate was filling: down it is.
        if (step >= 0 && step < engine.chooser->current() && d->stepCore >= 0 && !d->steppingDown)
            cancelVariantStep();
        if (step >= 0 && step != engine.chooser->current() && d->stepCore < 0) {
            d->probe.reset();
            stepToVariant(step);
        } else if (!d->probe && d->stepCore < 0 && engine.chooser->wantsProbe(s.atMs)) {
            probeNextVariant();
        }
    }
    if (d->playback.status() != statusBefore) publish();
}

void MediaPlayer::probeNextVariant() {
    Engine& engine = d->engines[d->current];
    const int next = engine.chooser->current() + 1;
    const qint64 now = d->linkClock.elapsed();
    engine.chooser->probeStarted(now);
    d->probe = std::make_unique<LinkProbe>(*d->network, engine.variants[next].uri,
                                           VariantChooser::kUpMargin,
                                           engine.variants[next].bandwidth, d->probedSegment);
    connect(d->probe.get(), &LinkProbe::finished, this, [this](qint64 bitsPerSecond, bool inTime) {
        // Its own signal: it goes once this has returned.
        std::unique_ptr<LinkProbe> probe = std::move(d->probe);
        d->requests.requestsMade(probe->requests());
        if (!probe->segment().isEmpty()) d->probedSegment = probe->segment();
        probe.release()->deleteLater();
        Engine& engine = d->engines[d->current];
        if (!engine.chooser || d->stepCore >= 0) return;
        const int step = engine.chooser->probed(inTime, bitsPerSecond, d->linkClock.elapsed());
        if (engine.chooser->linkEstimate() > 0)
            linkShownBefore().insert(d->address, engine.chooser->linkEstimate());
        if (qEnvironmentVariableIsSet("QUORVANE_MPV_LOG"))
            qInfo("media: probe of variant %d: %lld kbit/s, %s", engine.chooser->current() + 1,
                  bitsPerSecond / 1000, inTime ? "in time" : "too slow");
        if (step >= 0 && d->playback.showsPicture()) stepUpWithANewSegment(step);
    });
    d->probe->start();
}

void MediaPlayer::stepUpWithANewSegment(int variant) {
    // The step opens the variant three segments back. Opened late in a segment's time, the
    // oldest of them could leave the playlist before it came whole over a busy line, and
    // FFmpeg skipped the one after it: the picture stood still for a segment's duration.
    const Engine& engine = d->engines[d->current];
    d->probe =
        std::make_unique<LinkProbe>(*d->network, engine.variants[variant].uri,
                                    VariantChooser::kUpMargin, engine.variants[variant].bandwidth);
    const auto step = [this, variant] {
        // Its own signal: it goes once this has returned.
        std::unique_ptr<LinkProbe> watch = std::move(d->probe);
        d->requests.requestsMade(watch->requests());
        watch.release()->deleteLater();
        const Engine& engine = d->engines[d->current];
        if (engine.chooser && engine.chooser->current() + 1 == variant && d->stepCore < 0 &&
            d->playback.showsPicture())
            stepToVariant(variant);
    };
    connect(d->probe.get(), &LinkProbe::newSegmentListed, this, step);
    connect(d->probe.get(), &LinkProbe::finished, this, step);
    d->probe->watchForNewSegment();
}

void MediaPlayer::stepToVariant(int variant) {
    // The other bit rate opens in a core of its own while this one plays on,
    // and takes over at its first frame, as a channel switch does.
    int spare = -1;
    for (int i = 0; i < kEngineSlots && spare < 0; ++i)
        if (i != d->current && i != d->kept && !d->engines[i].slot.holdsStream &&
            (!d->engines[i].session || d->engines[i].session->isValid()))
            spare = i;
    if (spare < 0 && d->kept >= 0) {
        spare = d->kept;
        stopEngine(spare);
    }
    if (spare < 0) return;
    Engine& next = d->engines[spare];
    if (!next.session) {
        next.session = makeSession();
        if (!next.session->isValid()) {
            next.session.reset();
            return;
        }
        next.slot.exists = true;
        prepareSession(spare);
        attachPicture();
    }
    const Engine& now = d->engines[d->current];
    const HlsVariant& v = now.variants[variant];
    MpvSession::Opening how;
    how.hlsPlaylist = true;
    if (!v.audioUri.isEmpty()) how.audioUrl = playableStreamUrl(v.audioUri.toString());
    // Either way it starts three segments back, as FFmpeg does: the newest
    // segment alone leaves it nothing to ride out a late one with.
    next.stopping = false;
    next.session->setMuted(true);
    if (loadInto(spare, playableStreamUrl(v.uri.toString()), now.paused, how, true) == 0) return;
    d->stepCore = spare;
    d->stepVariant = variant;
    // Down because the link does not carry this one: it reads no further
    // ahead, so the lower one gets the link, and plays what it holds.
    d->steppingDown = variant < now.chooser->current();
    d->stepAskedAt = d->linkClock.elapsed();
    if (!d->steppingDown) {
        // Filling, it takes the line from the stream as a probe does: what the stream gets
        // meanwhile is no drop, only a stall is.
        now.chooser->probeStarted(d->stepAskedAt);
        return;
    }
    // Through the relay it plays on what it holds, off the line at once.
    // Otherwise what it holds plays on only where it outlasts the slower
    // line's wait; meanwhile it reads no further.
    if (now.relayed() || (d->lastBufferedSeconds < kLetGoBufferSeconds &&
                          now.chooser->shareCarried() < VariantChooser::kDroppedShare))
        holdForStep();
    else
        d->engines[d->current].session->setReadAheadSeconds(0);
}

void MediaPlayer::holdForStep() {
    Engine& engine = d->engines[d->current];
    d->holdingForStep = true;
    if (engine.relayed()) {
        engine.relay->cut();
        return;
    }
    engine.session->stop();
    d->playback.starvedChanged(true);
    publish();
}

void MediaPlayer::finishVariantStep() {
    const int old = d->current, next = d->stepCore;
    d->stepCore = -1;
    d->probe.reset();
    d->holdingForStep = false;
    if (qEnvironmentVariableIsSet("QUORVANE_MPV_LOG"))
        qInfo("media: variant %d shows, %lld ms after it was asked for", d->stepVariant,
              d->linkClock.elapsed() - d->stepAskedAt);
    Engine& from = d->engines[old];
    Engine& to = d->engines[next];
    to.variants = from.variants;
    to.chooser = std::move(from.chooser);
    to.chooser->stepped(d->stepVariant, d->linkClock.elapsed());
    if (to.relay) to.relay->take();  // what came in while it filled
    d->current = next;
    if (d->surface) d->surface->showLayer(next);
    to.session->setMuted(d->muted);
    d->playback.engineChanged(to.paused);
    d->playback.channelKeptPlaying(to.activeEntry, to.paused, to.hasVideo);
    d->starvedSamples = 0;
    stopAfterTheSwitch(old);
    publish();
}

void MediaPlayer::giveUpStepUp() {
    if (qEnvironmentVariableIsSet("QUORVANE_MPV_LOG"))
        qInfo("media: variant %d given up: not %.1f s buffered in %lld ms", d->stepVariant,
              kStepUpBufferSeconds, kStepUpGiveUpMs);
    cancelVariantStep();
    if (d->engines[d->current].chooser)
        d->engines[d->current].chooser->probed(false, 0, d->linkClock.elapsed());
}

void MediaPlayer::stepFailed() {
    const bool letGo = d->holdingForStep;
    const int variant = d->stepVariant;
    cancelVariantStep();
    // The stream playing was let go of: the lower bit rate opens in its place.
    Engine& engine = d->engines[d->current];
    if (letGo && engine.chooser) {
        engine.chooser->stepped(variant, d->linkClock.elapsed());
        openVariant(d->current, variant);
    }
}

void MediaPlayer::cancelVariantStep() {
    d->probe.reset();
    if (d->stepCore < 0) return;
    const int core = d->stepCore;
    d->stepCore = -1;
    stopEngine(core);
    if (d->session()) d->session()->setReadAheadSeconds(kPlaylistReadAheadSeconds);
    if (d->holdingForStep) {
        d->holdingForStep = false;
        d->playback.starvedChanged(false);
        // Let go of for the step, its stream is not taken up again (nor kept by a channel
        // switch): it is opened anew or stopped. Reopened, the relay closed the downloads it
        // had cut, and FFmpeg read each of them again from the start of its segment.
        d->engines[d->current].slot.showsFrames = false;
    }
}

QString MediaPlayer::URL() const { return d->url; }

PlayState MediaPlayer::playState() const { return d->playback.playState(); }

void MediaPlayer::setFullScreen(bool on) {
    if (on == d->fullScreen || !d->picture) return;
    d->fullScreen = on;
    if (on) {
        if (!d->fullScreenWindow) {
            d->fullScreenWindow = new FullScreenWindow(this);
            connect(d->fullScreenWindow, &FullScreenWindow::closeRequested, this,
                    [this] { setFullScreen(false); });
        }
        d->layout->removeWidget(d->picture);
        d->fullScreenWindow->hold(d->picture);
        d->picture->show();
        // Without a window manager nobody else gives the window the screen's size.
        if (QScreen* screen = this->screen()) d->fullScreenWindow->setGeometry(screen->geometry());
        d->fullScreenWindow->showFullScreen();
        d->fullScreenWindow->activateWindow();
        d->picture->setFocus(Qt::OtherFocusReason);
    } else {
        d->layout->insertWidget(0, d->picture, 1);
        d->picture->show();
        d->fullScreenWindow->hide();
    }
    d->picture->overlay()->place();
    emit fullScreenChanged(on);
}

bool MediaPlayer::fullScreen() const { return d->fullScreen; }

QString MediaPlayer::statusText() const { return ::statusText(d->playback.status()); }

QString MediaPlayer::engineProperty(const QString& name) const {
    return d->session() ? d->session()->propertyText(name) : QString();
}

QImage MediaPlayer::shownPicture() const {
    return d->session() ? d->session()->shownPicture() : QImage();
}

void MediaPlayer::healIfDropped() {
    if (d->playback.playState() == PlayState::Playing) d->retries = 0;
    if (!d->playback.needsRetry() || d->retryPause.isActive()) return;
    if (d->retries == 0) {
        d->healingSince.start();
        d->requests.channelDropped();
    }
    const int pause = qMin(kLongestRetryPauseMs, kFirstRetryPauseMs << qMin(d->retries, 8));
    ++d->retries;
    d->retryPause.start(pause);
}

void MediaPlayer::publish() {
    healIfDropped();
    if (d->playback.showsPicture())
        d->requests.pictureShown();
    else if (!d->playback.isOpening() && !d->playback.needsRetry())
        d->requests.channelClosed();
    if (!d->playback.isOpening() && d->stopsPutOff.isActive()) stopWhatWasPutOff();
    const PlayState state = d->playback.playState();
    const QString status = statusText();
    if (d->playback.playState() != PlayState::Transitioning && !d->playback.isOpening())
        d->openTimeout.stop();
    // Black from the moment another channel is asked for until its first frame,
    // and whenever nothing plays: an error never stands over an old picture.
    // While a channel opens the picture stays up: the core that opens it holds
    // nothing yet and its layer, now on top, shows black. (Hidden until the
    // first frame, the picture was mapped only then, and libmpv drew that
    // frame again only at its next one: a frame interval more per switch.)
    if (d->surface) {
        if (d->playback.showsPicture() || d->playback.isOpening())
            d->surface->showFrames();
        else
            d->surface->blank();
    }
    if (d->bar)
        d->bar->setPlaying(state == PlayState::Playing || state == PlayState::Buffering ||
                           state == PlayState::Reconnecting);
    if (status != d->publishedStatus) {
        d->publishedStatus = status;
        if (d->picture) d->picture->overlay()->showStatus(status);
        emit statusTextChanged(status);
    }
    if (state != d->publishedState) {
        d->publishedState = state;
        emit playStateChanged(state);
    }
}

bool MediaPlayer::togglePause() {
    bool pause = false;
    switch (playState()) {
        case PlayState::Playing:
        case PlayState::Buffering:
        case PlayState::Reconnecting:
            pause = true;
            break;
        case PlayState::Paused:
            break;
        default:
            return false;
    }
    d->session()->setPaused(pause);
    // The other bit rate a step opens takes over as the channel is then.
    if (d->stepCore >= 0) d->engines[d->stepCore].session->setPaused(pause);
    return true;
}

int MediaPlayer::volume() const { return d->volume; }

void MediaPlayer::setVolume(int volume) {
    volume = player_volume::held(volume);
    if (volume == d->volume) return;
    d->volume = volume;
    for (Engine& engine : d->engines)
        if (engine.session) engine.session->setVolume(volume);
    if (d->bar) d->bar->setVolume(volume);
    emit volumeChanged(volume);
}

bool MediaPlayer::muted() const { return d->muted; }

void MediaPlayer::setMuted(bool muted) {
    if (muted == d->muted) return;
    d->muted = muted;
    // A kept channel stays silent.
    for (int i = 0; i < kEngineSlots; ++i)
        if (d->engines[i].session && i != d->kept && i != d->stepCore)
            d->engines[i].session->setMuted(muted);
    if (d->bar) d->bar->setMuted(muted);
    emit mutedChanged(muted);
}

void MediaPlayer::showNotice(const QString& text, int msecs) {
    if (d->picture) d->picture->notice()->showFor(text, msecs);
}

QString MediaPlayer::volumeReadout() const { return player_volume::readout(d->volume, d->muted); }

QString MediaPlayer::noticeText() const {
    if (!d->picture || d->picture->notice()->isHidden()) return {};
    return d->picture->notice()->text();
}

QWidget* MediaPlayer::pictureWidget() const { return d->picture; }
