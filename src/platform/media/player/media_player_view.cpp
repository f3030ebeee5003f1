// The picture, the readouts and the controls of the player object.
#include <QScreen>
#include <QVBoxLayout>

#include "platform/media/broadcast/programme_follower.h"
#include "platform/media/engine/mpv_session.h"
#include "platform/media/picture/full_screen_window.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/picture/shown_picture.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/picture/video_layers.h"
#include "platform/media/player/media_player_private.h"
#include "platform/media/player/volume.h"
#include "platform/media/state/status_text.h"
#include "platform/media/timeshift/live_controls.h"

namespace {
constexpr int kVolumeNoticeMs = 1500;
}  // namespace

void MediaPlayer::setUpPicture() {
    d->picture = new PictureArea(d->surface, this);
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
}

void MediaPlayer::stop() {
    d->openTimeout.stop();
    d->retryPause.stop();
    d->playback.stoppedByUser();
    d->rack->stop(d->rack->current());
    publish();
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
    connect(d->bar, &MiniControlBar::stopClicked, this, &MediaPlayer::stop);
    connect(d->bar, &MiniControlBar::muteToggled, this, [this](bool muted) { setMuted(muted); });
    connect(d->bar, &MiniControlBar::volumeChanged, this,
            [this](int volume) { setVolume(volume); });
}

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

QString MediaPlayer::statusText() const {
    PlaybackStatus status = d->playback.status();
    if (status.kind == PlaybackStatus::Kind::Reconnecting && d->downSince >= 0)
        status.minutes = int((d->clock() - d->downSince) / 60000);
    if (status.kind == PlaybackStatus::Kind::AudioOnly && d->session())
        status.title =
            d->session()->propertyText(QStringLiteral("metadata/by-key/icy-title")).trimmed();
    return ::statusText(status);
}

QString MediaPlayer::engineProperty(const QString& name) const {
    return d->session() ? d->session()->propertyText(name) : QString();
}

QImage MediaPlayer::shownPicture() const {
    auto* session = qobject_cast<MpvSession*>(d->session());
    return session ? ::shownPicture(*session) : QImage();
}

void MediaPlayer::setAnotherNameShown(bool shown) {
    // Stepping on from a channel just opened, its first picture came under the next one's name.
    d->anotherNameShown = shown;
    if (d->surface) d->surface->setCovered(shown);
}

void MediaPlayer::publish() {
    healIfDropped();
    // A channel that stays down says for how long, from its first minute on; it keeps trying.
    if (d->playback.status().kind == PlaybackStatus::Kind::Reconnecting) {
        if (d->downSince < 0) d->downSince = d->clock();
        if (!d->downTick.isActive()) d->downTick.start();
    } else {
        d->downSince = -1;
        d->downTick.stop();
    }
    if (d->playback.showsPicture())
        d->requests.pictureShown();
    else if (!d->playback.isOpening() && !d->playback.needsRetry())
        d->requests.channelClosed();
    if (!d->playback.isOpening() && d->rack->stopsArePutOff()) d->rack->stopWhatWasPutOff();
    const PlayState state = d->playback.playState();
    const QString status = statusText();
    d->follower->setWatching(d->playback.showsPicture() && state != PlayState::Paused);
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
        d->surface->setCovered(d->anotherNameShown);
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
    d->live->viewerPaused(pause);
    // The other bit rate a step opens takes over as the channel is then.
    if (const int step = d->channel->stepCore(); step >= 0)
        d->rack->at(step).session->setPaused(pause);
    return true;
}

int MediaPlayer::volume() const { return d->volume; }

void MediaPlayer::setVolume(int volume) {
    volume = player_volume::held(volume);
    if (volume == d->volume) return;
    d->volume = volume;
    for (int i = 0; i < kEngineSlots; ++i)
        if (MediaEngine* engine = d->rack->at(i).session.get()) engine->setVolume(volume);
    if (d->bar) d->bar->setVolume(volume);
    emit volumeChanged(volume);
}

bool MediaPlayer::muted() const { return d->muted; }

void MediaPlayer::setMuted(bool muted) {
    if (muted == d->muted) return;
    d->muted = muted;
    // A kept channel stays silent.
    for (int i = 0; i < kEngineSlots; ++i)
        if (MediaEngine* engine = d->rack->at(i).session.get();
            engine && i != d->rack->kept() && i != d->channel->stepCore())
            engine->setMuted(muted);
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
