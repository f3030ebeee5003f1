#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/media/player/media_player.h"

// What a viewer sees of a channel from now on: each time the picture stopped and for how long.
// The picture stops when the player leaves Playing (which it holds only while frames are
// shown), and also when the engine's playback time stands still between two looks 0.4 s
// apart: a player that says it plays while no frame comes is stopped all the same.
class PictureStops {
public:
    explicit PictureStops(MediaPlayer& player);
    ~PictureStops();
    PictureStops(const PictureStops&) = delete;
    PictureStops& operator=(const PictureStops&) = delete;

    int count() const { return count_; }
    double seconds() const;
    // The states it went through and "frozen" for each still picture, in order.
    QString states() const { return states_; }

private:
    void update();

    MediaPlayer& player_;
    QMetaObject::Connection connection_;
    QTimer look_;
    QString lastTime_;
    bool notPlaying_ = false;
    bool frozen_ = false;
    int count_ = 0;
    qint64 stoppedMs_ = 0;
    QElapsedTimer since_;  // valid while stopped
    QString states_;
};
