#include "platform/media/player/media_player.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "platform/media/broadcast/deinterlacing.h"
#include "platform/media/broadcast/programme_follower.h"
#include "platform/media/channel/multi_rate_channel.h"
#include "platform/media/channel/request_budget.h"
#include "platform/media/engine/engine_options.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/engine/freed_memory.h"
#include "platform/media/engine/mpv_session.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/picture/full_screen_window.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/picture/render_surface.h"
#include "platform/media/picture/shown_picture.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/picture/video_surface.h"
#include "platform/media/player/media_player_private.h"
#include "platform/media/player/player_params.h"
#include "platform/media/player/volume.h"
#include "platform/media/rack/engine_rack.h"
#include "platform/media/state/playback_state.h"
#include "platform/media/state/status_text.h"
#include "platform/media/timeshift/live_controls.h"
#include "platform/media/tracks/track_chooser.h"

namespace {

// A stream that has shown no frame this long after its address was set is
// given up, whatever FFmpeg is still trying: the viewer gets a clear status.
constexpr int kOpenTimeoutMs = 12000;

// A channel that dropped is opened again after a pause that grows from half a
// second up to a few seconds (so a server that comes back plays again within
// seconds), for ten minutes before it is given up.
constexpr int kFirstRetryPauseMs = 500;
constexpr int kLongestRetryPauseMs = 3000;
constexpr qint64 kHealingBudgetMs = 10 * 60 * 1000;

// How often the playing engine's buffer is looked at: often enough to see a
// segment of a fast link come in as more than one reading.
constexpr int kLinkSampleMs = 100;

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

QString MediaPlayer::Host::address() const { return player_.d->address; }
bool MediaPlayer::Host::startsPaused() const { return !player_.d->params.autoStart; }
void MediaPlayer::Host::showLayer(int index) {
    if (player_.d->surface) player_.d->surface->showLayer(index);
}

MediaPlayer::MediaPlayer(const Params& params, QWidget* parent)
    : MediaPlayer(params, Parts{}, parent) {}

MediaPlayer::MediaPlayer(const Params& params, Parts parts, QWidget* parent)
    : QWidget(parent), d(new Private) {
    d->params = PlayerParams::parse(params);
    if (!d->params.enableContextMenu) setContextMenuPolicy(Qt::NoContextMenu);
    d->surface = makeVideoLayers();
    d->linkClock.start();
    d->follower = new ProgrammeFollower([this] { return d->session(); }, this);
    connect(d->follower, &ProgrammeFollower::reopenWanted, this, [this] { reopenInPlace(); });
    d->tracks = new TrackChooser([this] { return d->session(); }, this);
    EngineRack::Factory make =
        parts.makeEngine ? std::move(parts.makeEngine) : [this] { return makeEngine(); };
    d->rack = std::make_unique<EngineRack>(std::move(make), keptChannelSeconds(), this);
    d->host = std::make_unique<Host>(*this);
    MultiRateChannel::Settings settings;
    d->clock = parts.clock ? std::move(parts.clock) : [this] { return d->linkClock.elapsed(); };
    settings.clock = d->clock;
    settings.relayLinks = parts.relayLinks;
    d->channel = std::make_unique<MultiRateChannel>(*d->rack, d->playback, d->requests, *d->host,
                                                    std::move(settings), this);
    // The player's state hears each engine's events first: the rack connects
    // its own handlers, and through them the steps', after this signal's.
    connect(d->rack.get(), &EngineRack::engineMade, this,
            [this](int index) { prepareEngine(index); });
    connect(d->rack.get(), &EngineRack::engineMissing, this,
            [this] { d->playback.engineMissing(); });
    d->volume = player_volume::held(d->params.volume);
    d->muted = d->params.mute;
    setUpPicture();
    watchTheNetwork();
    setUpTimers();
    wireControlBar();
    setUpLiveControls();
    if (isNetworkStreamUrl(d->params.url.trimmed())) setURL(d->params.url);
    publish();
}

MediaPlayer::~MediaPlayer() {
    // libmpv's window lives inside the picture's, and a render context must go
    // before its core: the cores go first. The picture may be in the
    // full-screen window just now; it goes either way.
    for (int layer = 0; layer < kEngineSlots; ++layer) {
        if (d->surface) d->surface->detach(layer);
        d->rack->at(layer).session.reset();
    }
    delete d->picture;
    d->picture = nullptr;
    d->surface = nullptr;
}

void MediaPlayer::watchTheNetwork() {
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
}

void MediaPlayer::setUpTimers() {
    d->openTimeout.setSingleShot(true);
    d->openTimeout.setInterval(kOpenTimeoutMs);
    connect(&d->openTimeout, &QTimer::timeout, this, [this] {
        if (!d->playback.isOpening()) return;
        d->playback.timedOut();
        d->rack->stop(d->rack->current());
        publish();
    });
    d->linkWatch.setInterval(kLinkSampleMs);
    connect(&d->linkWatch, &QTimer::timeout, this, [this] { d->channel->sampleLinks(); });
    d->linkWatch.start();
    d->retryPause.setSingleShot(true);
    connect(&d->retryPause, &QTimer::timeout, this, [this] { retry(); });
    d->downTick.setInterval(1000);
    connect(&d->downTick, &QTimer::timeout, this, [this] { publish(); });
}

void MediaPlayer::retry() {
    if (!d->playback.needsRetry()) return;
    if (d->healingSince.elapsed() > kHealingBudgetMs) {
        d->playback.retriesExhausted();
    } else {
        d->requests.reopened();
        if (const quint64 request =
                d->channel->loadInto(d->rack->current(), d->address, false, {})) {
            d->playback.retryRequested(request);
            d->openTimeout.start();
            d->openedAt.start();
        }
    }
    publish();
}

void MediaPlayer::showEvent(QShowEvent* event) {
    attachPicture();
    QWidget::showEvent(event);
}

void MediaPlayer::attachPicture() {
    if (!d->surface) return;
    for (int layer = 0; layer < kEngineSlots; ++layer) {
        RackedEngine& engine = d->rack->at(layer);
        auto* session = qobject_cast<MpvSession*>(engine.session.get());
        if (engine.attached || !session || !session->isValid()) continue;
        engine.attached = true;
        if (!d->surface->attach(layer, *session))
            qWarning("media: the picture cannot be drawn here");
    }
}

std::unique_ptr<MediaEngine> MediaPlayer::makeEngine() const {
    if (qobject_cast<VideoSurface*>(d->surface))
        return std::make_unique<MpvSession>(MpvSession::VideoOutput::NativeWindow);
    if (d->surface) return std::make_unique<MpvSession>(MpvSession::VideoOutput::RenderApi);
    return std::make_unique<MpvSession>(MpvSession::VideoOutput::None);
}

void MediaPlayer::prepareEngine(int index) {
    MediaEngine* s = d->rack->at(index).session.get();
    s->setVolume(d->volume);
    s->setMuted(d->muted);
    s->setPictureFit(d->params.stretchToFit);
    new Deinterlacing(*s);
    d->live->prepareEngine(s);
    wireSession(s);
}

void MediaPlayer::endEngineOfLayer(int layer) {
    if (!d->rack->usable(layer)) return;
    // Closing the window that holds the picture destroys the native windows
    // at once; libmpv's output would then work on a window that is gone. The
    // player plays nothing from here on.
    d->surface->detach(layer);
    d->rack->endCore(layer);
    if (layer != d->rack->current()) return;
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
    d->channel->leave();
    d->playback.loadFailed();
    d->rack->stop(d->rack->current());
    publish();
}

void MediaPlayer::switched(bool takeBack) {
    const int current = d->rack->current();
    const RackedEngine& next = d->rack->at(current);
    if (d->surface) d->surface->showLayer(current);
    if (takeBack) {
        next.session->setMuted(d->muted);
        d->playback.engineChanged(next.paused);
        d->playback.channelKeptPlaying(next.activeEntry, next.paused, next.hasVideo);
        return;
    }
    // load() sets the new core's pause flag to this before it opens anything.
    d->playback.engineChanged(!d->params.autoStart);
    next.session->setMuted(d->muted);
}

void MediaPlayer::wireSession(MediaEngine* s) {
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
    connect(s, &MediaEngine::loadAccepted, this,
            after([&p](quint64 request, qint64 id) { p.loadAccepted(request, id); }));
    connect(s, &MediaEngine::loadRejected, this,
            after([&p](quint64 request) { p.loadRejected(request); }));
    connect(s, &MediaEngine::fileStarted, this, after([&p](qint64 id) { p.fileStarted(id); }));
    connect(s, &MediaEngine::fileLoaded, this, after([&p] { p.fileLoaded(); }));
    connect(s, &MediaEngine::tracksKnown, this, after([this, &p](bool video) {
                p.tracksKnown(video);
                d->tracks->tracksKnown();
            }));
    connect(s, &MediaEngine::playbackRestarted, this, after([&p] { p.playbackRestarted(); }));
    connect(s, &MediaEngine::pictureShown, this, after([&p] { p.pictureShown(); }));
    // A station's new title: publish() reads it into the status line.
    connect(s, &MediaEngine::stationTitleChanged, this, after([] {}));
    // Opened again, probed, within the same open's time and request budget.
    connect(s, &MediaEngine::soundTrackMissing, this, after([this] { reopenProbed(); }));
    wireEnd(s);
    connect(s, &MediaEngine::eofReached, this, after([&p] { p.eofReached(); }));
    connect(s, &MediaEngine::pauseChanged, this, after([this, &p](bool on) {
                if (!d->channel->hidesPause()) p.pauseChanged(on);
            }));
    connect(s, &MediaEngine::pausedForCacheChanged, this,
            after([&p](bool on) { p.pausedForCacheChanged(on); }));
    connect(s, &MediaEngine::bufferingChanged, this,
            after([&p](int percent) { p.bufferingChanged(percent); }));
    connect(s, &MediaEngine::cacheEndChanged, this,
            after([&p](double seconds) { p.cacheEndChanged(seconds); }));
    connect(s, &MediaEngine::reconnecting, this, after([&p] { p.reconnecting(); }));
}

void MediaPlayer::wireEnd(MediaEngine* s) {
    connect(s, &MediaEngine::fileEnded, this,
            [this, s](qint64 id, MediaEngine::EndReason reason, qint64 inserted) {
                if (s != d->session()) return;
                fileEnded(id, reason, inserted);
                publish();
            });
    // The other core has let go of its channel (libmpv reports the end once the
    // stream, its demuxer and decoders are gone).
    connect(s, &MediaEngine::fileEnded, this, [this, s] {
        if (s != d->session()) returnFreedMemoryToTheSystem();
    });
}

void MediaPlayer::reopenProbed() {
    const int current = d->rack->current();
    MediaEngine::Opening how = d->channel->opening(current);
    how.probeStreams = true;
    const QString url =
        how.hlsPlaylist ? d->session()->propertyText(QStringLiteral("path")) : d->address;
    const quint64 request =
        d->channel->loadInto(current, url.isEmpty() ? d->address : url, !d->params.autoStart, how,
                             d->channel->relayed(current));
    if (request != 0) d->playback.loadRequested(request);
}

void MediaPlayer::reopenInPlace() {
    const int current = d->rack->current();
    MediaEngine::Opening how = d->channel->opening(current);
    how.atLiveEdge = true;
    const QString url =
        how.hlsPlaylist ? d->session()->propertyText(QStringLiteral("path")) : d->address;
    d->requests.reopened();
    const quint64 request = d->channel->loadInto(current, url.isEmpty() ? d->address : url, false,
                                                 how, d->channel->relayed(current));
    // Only this opening starts at the newest segment; the channel's steps open as before.
    d->rack->at(current).opening.atLiveEdge = false;
    if (request == 0) return;
    d->playback.reopenedInPlace(request);
    d->openTimeout.start();
    d->openedAt.start();
    publish();
}

void MediaPlayer::fileEnded(qint64 id, MediaEngine::EndReason reason, qint64 inserted) {
    using Reason = MediaEngine::EndReason;
    PlaybackState& p = d->playback;
    if (reason == Reason::Redirect) {
        p.fileRedirected(id, inserted);
        return;
    }
    if (d->channel->takesEnd(id, reason)) return;
    if (reason == Reason::NothingToPlay) {
        p.endedWithNothingToPlay(id);
        return;
    }
    // FFmpeg reports a server that never answered as a plain failure
    // once the network timeout has run out.
    const bool networkGaveUp = d->openedAt.elapsed() >= kNetworkTimeoutSeconds * 1000 - 500;
    p.fileEnded(
        id, reason == Reason::Eof,
        reason == Reason::Error || reason == Reason::UnknownFormat || reason == Reason::Other,
        networkGaveUp);
}

void MediaPlayer::setURL(const QString& url) {
    d->url = url;
    d->anotherNameShown = false;  // the window names what it asks for
    if (!d->rack->haveEngine()) {
        publish();
        return;
    }
    d->openTimeout.stop();
    d->retryPause.stop();
    d->retries = 0;
    d->channel->leave();
    d->follower->channelChanged();
    d->live->channelChanged();
    d->address = playableStreamUrl(url.trimmed());
    d->tracks->channelChanged(d->address);
    const EngineRack::Switch change =
        d->address.isEmpty() ? EngineRack::Switch{} : d->rack->switchTo(d->address);
    if (change.moved) switched(change.takeBack);
    if (d->address.isEmpty()) {
        d->rack->stop(d->rack->current());
        d->playback.refused();
    } else if (change.takeBack) {
        // Back to the channel just left: it plays on where it was kept.
        d->requests.channelOpened();
        d->requests.pictureShown();
    } else {
        attachPicture();
        const quint64 request =
            d->channel->loadInto(d->rack->current(), d->address, !d->params.autoStart, {});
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

TrackChooser* MediaPlayer::tracks() const { return d->tracks; }

qint64 MediaPlayer::variantBandwidth() const { return d->channel->variantBandwidth(); }

QString MediaPlayer::URL() const { return d->url; }

PlayState MediaPlayer::playState() const { return d->playback.playState(); }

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
