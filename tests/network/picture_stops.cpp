#include "picture_stops.h"

PictureStops::PictureStops(MediaPlayer& player) {
    if (player.playState() != PlayState::Playing) since_.start();
    connection_ = QObject::connect(&player, &MediaPlayer::playStateChanged, [this](PlayState s) {
        states_ += QString::number(int(s)) + ' ';
        if (s == PlayState::Playing && since_.isValid()) {
            stoppedMs_ += since_.elapsed();
            since_.invalidate();
        } else if (s != PlayState::Playing && !since_.isValid()) {
            ++count_;
            since_.start();
        }
    });
}

PictureStops::~PictureStops() { QObject::disconnect(connection_); }

double PictureStops::seconds() const {
    return double(stoppedMs_ + (since_.isValid() ? since_.elapsed() : 0)) / 1000.0;
}
