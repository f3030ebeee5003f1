#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/media/engine/media_engine.h"
#include "platform/media/rack/engine_rotation.h"

// One core of the rack and what the player knows of it, whichever core plays
// the channel asked for: what a switch back to the channel it holds needs.
struct RackedEngine {
    std::unique_ptr<MediaEngine> session;
    bool attached = false;  // draws into its layer of the surface (or cannot)
    EngineSlot slot;        // holdsStream: asked to play something and not stopped since
    quint64 request = 0;    // its last load
    qint64 entry = -1;      // the playlist entry of that load
    qint64 activeEntry = -1;
    bool hasVideo = true;
    bool paused = false;
    bool stopping = false;         // let go of its channel: paused, stopped once the switch is over
    MediaEngine::Opening opening;  // how its last load opened the address
};

// The cores a player switches channels between (see engine_rotation.h), and
// the switch plan carried out on them: a channel switch opens the new channel
// in a core that holds nothing while the one that played lets go of the
// channel before, or keeps it. Letting go waits for FFmpeg's network read to
// notice, until data comes or its tenth-of-a-second poll wakes; in a single
// core the next channel waited behind it. Cores are made when a switch finds
// none free.
class EngineRack : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<MediaEngine>()>;
    struct Switch {
        bool moved = false;     // another core plays the channel asked for from now on
        bool takeBack = false;  // and still plays it: nothing to load
    };

    // keepSeconds: how long a channel left keeps playing, hidden and silent.
    EngineRack(Factory make, int keepSeconds, QObject* parent = nullptr);
    ~EngineRack() override;

    RackedEngine& at(int index) { return engines_[index]; }
    const RackedEngine& at(int index) const { return engines_[index]; }
    int current() const { return current_; }
    int kept() const { return kept_; }
    // The current core's engine; null before the first channel is asked for.
    MediaEngine* session() const { return engines_[current_].session.get(); }
    bool usable(int index) const;

    // Makes the first core if need be; false when there is none to play with.
    bool haveEngine();
    // Before a load of the channel at address: the core that plays now lets go
    // of its channel or keeps it, and another one (made if need be) takes the
    // channel asked for.
    Switch switchTo(const QString& address);
    // Loads url into a core, with the channel's facts in that core made anew.
    quint64 load(int index, const QString& url, const QString& address, bool paused,
                 const MediaEngine::Opening& how);
    void stop(int index);
    // Ending a stream costs the machine a few milliseconds right when the
    // channel switched to decodes its first frame: the core pauses now and
    // stops once that frame shows (stopWhatWasPutOff) or after a while.
    void stopAfterTheSwitch(int index);
    void stopWhatWasPutOff();
    bool stopsArePutOff() const { return stopsPutOff_.isActive(); }
    // A core for another bit rate of the channel playing (free, made, or the
    // kept one given up), loaded by the caller; -1 when there is none.
    int spare();
    // index plays the channel from now on, as after a switch.
    void makeCurrent(int index);
    // Its window is going: the core ends, and plays nothing from here on.
    void endCore(int index);
    // Ends every core, the last first.
    void endAll();

signals:
    // A core was made; its engine's signals reach the rack's own handlers
    // only after this signal's.
    void engineMade(int index);
    // The first core could not be made.
    void engineMissing();
    // The stream a core was last asked for shows its first frame and plays on.
    void framesShown(int index);
    // A file of a core ended; last: the one it was last asked to play.
    void streamEnded(int index, bool last);
    void engineStopped(int index);

private:
    bool make(int index);
    void connectFacts(int index);
    void forgetKept(int index);

    Factory make_;
    RackedEngine engines_[kEngineSlots];
    int current_ = 0;
    int kept_ = -1;  // the core that keeps the channel just left, or -1
    int keepSeconds_ = 0;
    QTimer keepTimer_;
    QTimer stopsPutOff_;  // until the channel switched to shows (or this runs out)
};
