#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/media/engine/mpv_session.h"
#include "platform/media/timeshift/back_buffer_rules.h"

// A live channel that waits for the viewer: the core goes on reading the channel while the
// picture is paused, into its demuxer cache on disk (a file in cacheFolder that the core
// deletes when the channel closes), and the picture moves within what is held, never before
// its oldest moment nor past live. A long pause loses the oldest part, and the picture moves
// on with it.
class BackBuffer : public QObject {
    Q_OBJECT
public:
    // The engine's own read-ahead of a live channel (engine_options.cpp), which the buffer's
    // options leave as it is while the picture is live.
    static constexpr double kUsualCacheSeconds = 30;

    // WithTheNextFile: made as the core is about to open a channel, whose file the bound is
    // for; what the core reads until then is the channel before it.
    enum class Start { Now, WithTheNextFile };
    BackBuffer(MpvSession& session, const BackBufferBounds& bounds, const QString& cacheFolder,
               Start start = Start::Now, QObject* parent = nullptr);

    // The engine options the buffer needs; they hold from the next channel the core opens.
    void prepareEngine();

    void setPaused(bool paused);
    // The player paused or resumed the core itself: the buffer only takes note.
    void notePaused(bool paused);
    bool isPaused() const { return paused_; }
    // Since a pause or a step back, until a step or End brings the picture to live again.
    bool isBehindLive() const { return behind_; }
    // Moves the picture by `seconds` (negative: back) within the buffer.
    void step(double seconds);
    void goLive();

    int delaySeconds() const;
    QString readout() const { return delayReadout(delaySeconds()); }
    BufferWindow window() const { return window_; }
    // The window with live where the picture plays live (behind the newest packet read).
    BufferWindow liveWindow() const;
    double position() const { return position_; }
    qint64 diskBytes() const { return diskBytes_; }
    const BackBufferBounds& bounds() const { return bounds_; }

    // The state is read from the core this often; a test may ask for it sooner.
    void refresh();

signals:
    // The delay or the window moved.
    void changed();
    // The buffer's file passed the byte bound: the channel is to be opened again, which
    // begins a new file and deletes the old one.
    void diskBoundReached();
    // A step or End brought the picture from behind live to live.
    void backAtLive();

private:
    void propertyRead(quint64 request, const QVariant& value);
    void seekTo(double position);
    void setBehind(bool behind);

    QPointer<MpvSession> session_;  // a core may end before its buffer
    BackBufferBounds bounds_;
    QString cacheFolder_;
    QTimer poll_;
    bool paused_ = false;
    bool behind_ = false;
    bool diskBoundSent_ = false;
    bool awaitingNextFile_;  // the byte bound counts from the next file the core opens
    quint64 stateRequest_ = 0;
    quint64 positionRequest_ = 0;
    BufferWindow window_;
    double position_ = 0;
    bool positionKnown_ = false;  // position_ is what the core last said
    // The gap between the newest packet read and the picture while playing live: measured
    // until the viewer goes behind live, and what live means from then on.
    double liveLag_ = -1;
    qint64 diskBytes_ = 0;
};
