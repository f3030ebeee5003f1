// Pause that keeps the channel, the steps within its back buffer, and recording, as the
// player object shows them.
#include <QStandardPaths>

#include "platform/media/picture/live_badge.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/player/media_player_private.h"
#include "platform/media/timeshift/live_controls.h"

namespace {
// A recording's stop says where the file went: long enough to be read.
constexpr int kLiveNoticeMs = 5000;
constexpr int kBackAtLiveMs = 1500;
}  // namespace

// Must run after setUpPicture: the bar is looked up once here, and one made later would never pass
// a chosen place on to d->live.
void MediaPlayer::setUpLiveControls() {
    LiveControls::Settings settings;
    settings.bounds =
        loadBackBufferBounds(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                             QStringLiteral("/player.ini"));
    settings.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/timeshift");
    settings.moviesFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) +
                            QStringLiteral("/Quorvane");
    // The engine is fetched anew at every call, since a channel switch can make another core
    // current and there is none before the first channel.
    d->live = new LiveControls([this] { return d->session(); }, settings, this);
    connect(d->live, &LiveControls::reopenProbedWanted, this, [this] { reopenProbed(); });
    // The channel is reopened in either case; behind only decides whether the viewer gets the
    // notice.
    connect(d->live, &LiveControls::reopenWanted, this, [this](bool behind) {
        reopenInPlace();
        if (behind) showNotice(QStringLiteral("时移缓存已满，回到直播"), kLiveNoticeMs);
    });
    // These name a file or a folder: its end says most.
    connect(d->live, &LiveControls::notice, this, [this](const QString& text) {
        // Goes to the notice itself, as showNotice has no parameter for where to cut the text, and
        // so needs its own check for a picture.
        if (d->picture) d->picture->notice()->showFor(text, kLiveNoticeMs, Qt::ElideMiddle);
    });
    connect(d->live, &LiveControls::backAtLive, this,
            [this] { showNotice(QStringLiteral("直播"), kBackAtLiveMs); });
    connect(d->live, &LiveControls::readoutsChanged, this, [this] { showLiveReadouts(); });
    if (d->bar)
        connect(d->bar, &MiniControlBar::bufferPlaceChosen, this,
                [this](double position) { d->live->moveTo(position); });
}

// Runs on each readoutsChanged and reads every value from d->live afresh, so nothing is remembered
// here between calls.
void MediaPlayer::showLiveReadouts() {
    if (d->picture) {
        d->picture->recordingBadge()->showText(d->live->recordingText());
        d->picture->delayBadge()->showText(d->live->delayText());
    }
    if (!d->bar) return;
    // Without a place the buffer is hidden, or the bar would keep showing the last one.
    if (const auto place = d->live->place())
        d->bar->showBuffer(place->start, place->live, place->position);
    else
        d->bar->hideBuffer();
}

LiveControls* MediaPlayer::liveControls() const { return d->live; }
