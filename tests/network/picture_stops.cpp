/*
 * Merges two signals, the player's state changes and a timed look at the engine's playback time,
 * into one stopped-or-not condition, and counts and times its changes.
 */
#include "picture_stops.h"

namespace {

// Ten frames at 25 fps: a picture that moves at all moves within it.
constexpr int kLookMs = 400;

}  // namespace

PictureStops::PictureStops(MediaPlayer& player) : player_(player) {
    notPlaying_ = player.playState() != PlayState::Playing;
    lastTime_ = player.engineProperty(QStringLiteral("playback-time"));
    update();
    connection_ = QObject::connect(&player, &MediaPlayer::playStateChanged, [this](PlayState s) {
        states_ += QString::number(int(s)) + ' ';
        notPlaying_ = s != PlayState::Playing;
        update();
    });
    QObject::connect(&look_, &QTimer::timeout, [this] {
        const QString time = player_.engineProperty(QStringLiteral("playback-time"));
        const bool frozen = time.isEmpty() || time == lastTime_;
        lastTime_ = time;
        if (frozen && !frozen_) states_ += QStringLiteral("frozen ");
        frozen_ = frozen;
        update();
    });
    look_.start(kLookMs);
}

// The player can outlive this object, and the connected lambda holds this; the timer's connection
// goes with look_.
PictureStops::~PictureStops() { QObject::disconnect(connection_); }

void PictureStops::update() {
    const bool stopped = notPlaying_ || frozen_;
    // Leaving Playing and a freeze that overlap count as one stop, which ends only once both have
    // cleared.
    if (stopped && !since_.isValid()) {
        ++count_;
        since_.start();
    } else if (!stopped && since_.isValid()) {
        stoppedMs_ += since_.elapsed();
        since_.invalidate();
    }
}

double PictureStops::seconds() const {
    // A stop still open counts up to now.
    return double(stoppedMs_ + (since_.isValid() ? since_.elapsed() : 0)) / 1000.0;
}
