#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/media/state/programme_change.h"

class MediaEngine;

// Carries a channel on through a change of what its stream carries (see programme_change.h):
// while the channel shows its picture it watches the engine that plays it, and at a standstill
// with data coming asks for the stream to be opened again in place, at the live edge. (Selecting
// the sound track a new table brings was tried first: the engine had read past the new track's
// first packets, so the picture waited for its sound and stood still again.)
class ProgrammeFollower : public QObject {
    Q_OBJECT
public:
    // engine: the core that plays the channel now (null: none).
    ProgrammeFollower(std::function<MediaEngine*()> engine, QObject* parent);

    // The channel shows its picture and the viewer has not paused it.
    void setWatching(bool watching);
    // A new channel: its reopenings are counted anew.
    void channelChanged();

signals:
    void reopenWanted();

private:
    void look();

    std::function<MediaEngine*()> engine_;
    QTimer tick_;
    QElapsedTimer clock_;
    programme_change::Standstill standstill_;
    programme_change::Reopenings reopenings_;
    qint64 lastStillMs_ = 0;
};
