#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "platform/media/media_player.h"

// What a viewer sees of a channel from now on: each time the picture stopped (the player left
// Playing, which it holds only while frames are shown) and for how long, and each state it
// stopped in.
class PictureStops {
public:
    explicit PictureStops(MediaPlayer& player);
    ~PictureStops();
    PictureStops(const PictureStops&) = delete;
    PictureStops& operator=(const PictureStops&) = delete;

    int count() const { return count_; }
    double seconds() const;
    // The states stopped in, in order ("6 3 11 3 ..." with the picture's returns).
    QString states() const { return states_; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
    qint64 stoppedMs_ = 0;
    QElapsedTimer since_;  // valid while stopped
    QString states_;
};
