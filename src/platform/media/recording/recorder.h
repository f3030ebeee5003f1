#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/media/engine/mpv_session.h"

// Records the channel a core plays, as it comes (no re-encoding), from its next key frame, into
// folder/"<channel> <yyyy-mm-dd hh-mm-ss>.<ts|mkv>". The core writes the file from its demuxer
// cache, beside playback: a full disk or a folder that stops taking the file ends the recording and
// keeps what was written, the channel plays on.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder(MpvSession& session, const QString& folder, QObject* parent = nullptr);
    ~Recorder() override;

    // Whether the core must open the channel again with its streams probed before it can
    // record: opened without, the sound's sample rate stays unknown and every muxer refuses
    // the file ("sample rate not set").
    bool needsProbedOpen() const;
    // False, with stopped() sent, when the folder cannot take the file; false without a word
    // when needsProbedOpen().
    bool start(const QString& channelName);
    // The same into the file at path (in the folder), made anew.
    bool startInto(const QString& path);
    // Ends the file cleanly; stopped() follows once the core has closed it, and says where
    // it went.
    void stop();
    bool isRecording() const { return !path_.isEmpty(); }
    // Stopped, and waiting for the core to close the file: stopped() is still to come.
    bool isFinishing() const { return closing_.isActive(); }
    QString path() const { return path_; }
    // The file being written or closed: path(), or after the stop the one it was.
    QString file() const { return path_.isEmpty() ? closingPath_ : path_; }
    MpvSession* session() const { return session_; }
    QString readout() const;

signals:
    void readoutChanged(const QString& text);
    // Recording ended: the notice to show ("已保存：…", or why it stopped), and the file
    // ("" when none was made).
    void stopped(const QString& notice, const QString& path);

private:
    void check();
    void end(const QString& notice);
    void finishing();

    QPointer<MpvSession> session_;  // a core may end before its recorder
    QString folder_;
    QString path_;
    QElapsedTimer clock_;
    QTimer tick_;
    // After the stop: the file is watched until the core has written its last packet.
    QTimer closing_;
    QString closingPath_;
    QString closingNotice_;
    QElapsedTimer closingClock_;
    qint64 lastSize_ = -1;
};
