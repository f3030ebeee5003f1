#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/engine/mpv_session.h"
#include "platform/media/timeshift/back_buffer.h"
#include "platform/media/timeshift/back_buffer_rules.h"

class ChannelRecording;

// What the viewer's keys do to a live channel, for whichever core plays it now: pause keeps
// the channel (the back buffer), steps back and on, back to live, and recording. It follows
// the core the player shows (a channel change moves to another), ends a recording cleanly
// when the channel changes, and says what the readouts over the picture show.
class LiveControls : public QObject {
    Q_OBJECT
public:
    struct Settings {
        BackBufferBounds bounds;
        QString cacheFolder;   // the buffer's file, the user's cache folder
        QString moviesFolder;  // recordings: the user's videos folder + "/Quorvane"
    };
    LiveControls(std::function<MediaEngine*()> current, Settings settings,
                 QObject* parent = nullptr);
    ~LiveControls() override;

    // The back buffer's engine options, for each core as it is made.
    void prepareEngine(MediaEngine* engine);
    // Before another channel opens: the recording ends cleanly, the buffer starts anew.
    void channelChanged();

    bool togglePause();
    // The player paused or resumed the core itself (Space, the bar's button).
    void viewerPaused(bool paused);
    void step(double seconds);
    void goLive();
    // R: starts or stops recording the channel named so. A channel opened without probing
    // its streams is opened again (reopenProbedWanted) and recorded once it plays.
    void toggleRecording(const QString& channelName);
    bool isRecording() const;

    // "延时 00:08" behind live, "" at live; "● 录制 00:01:23" while recording, "" otherwise.
    QString delayText() const;
    QString recordingText() const;
    // The buffer and the picture's place in it, for the time bar; none at live.
    struct Place {
        double start = 0, live = 0, position = 0;
    };
    std::optional<Place> place() const;
    // Moves the picture to a place of the time bar (clamped to the buffer).
    void moveTo(double position);

signals:
    void readoutsChanged();
    // A stop, with where the file went ("已保存：…") or why it stopped.
    void notice(const QString& text);
    void reopenProbedWanted();
    // The buffer's file has passed its bound: the channel is to be opened again at live.
    // behind: the picture was behind live, and that part is gone.
    void reopenWanted(bool behind);
    // A step or End brought the picture back to live.
    void backAtLive();

private:
    MpvSession* follow();
    void startPending();
    void startRecording(const QString& channelName);
    void newBuffer(BackBuffer::Start start = BackBuffer::Start::Now);
    void diskBoundReached();

    std::function<MediaEngine*()> current_;
    Settings settings_;
    QPointer<MpvSession> session_;  // the core the parts below stand on
    std::unique_ptr<BackBuffer> buffer_;
    std::unique_ptr<ChannelRecording> recording_;  // the last one started
    QString pendingChannel_;     // to be recorded once the channel opened again plays
    bool reopenPutOff_ = false;  // the disk bound came while recording
    QTimer pending_;
    QTimer follow_;
};
