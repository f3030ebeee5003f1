#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/media/engine/mpv_session.h"

class Recorder;

// The recording of one channel, whichever core plays it. A step to another bit rate of an HLS
// channel moves the channel to another core: the recording goes on there into a part of its
// own, and the parts are joined end to end into the first file when the recording ends
// (MPEG-TS, which joins so; a channel in another container ends its recording at the step).
class ChannelRecording : public QObject {
    Q_OBJECT
public:
    ChannelRecording(const QString& folder, const QString& channelName, QObject* parent = nullptr);
    ~ChannelRecording() override;

    // Whether the core must open the channel again, probed, before it can record.
    static bool needsProbedOpen(MpvSession& session);
    // False, with stopped() sent, when the folder cannot take the file.
    bool start(MpvSession& session);
    // The channel plays on another core now: the part on the one before ends, the next
    // begins here, or the recording ends when this core cannot go on with it.
    void moveTo(MpvSession& core);
    void stop();
    bool isRecording() const;
    // Stopped, and stopped() still to come.
    bool isFinishing() const;
    MpvSession* session() const;
    QString readout() const;  // "● 录制 00:01:23" from the first part's start

signals:
    void readoutChanged();
    // The notice to show ("已保存：…", or why it stopped), and the file ("" when none).
    void stopped(const QString& notice, const QString& path);

private:
    struct Part {
        std::unique_ptr<Recorder> recorder;
        QString file;         // as the core closed it; "" when none was made
        bool closed = false;  // its stopped() has come
    };
    Recorder* addPart(MpvSession& session);
    // A part that did not start, and said nothing, is closed all the same.
    void startFailed();
    void partStopped(Recorder* part, const QString& notice, const QString& path);
    bool allClosed() const;
    void join();
    void finish();

    QString folder_;
    QString channel_;
    QString path_;  // the first part's file: the recording's
    std::vector<Part> parts_;
    bool ended_ = false;
    bool finished_ = false;  // stopped() sent
    QString notice_;
    QElapsedTimer clock_;
};
