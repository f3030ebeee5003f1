#include "platform/media/recording/recorder.h"

#include <mpv/client.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "platform/media/engine/mpv_session.h"
#include "platform/media/recording/recording_rules.h"
#include "platform/media/recording/ts_trim.h"

namespace {
// Below this the file system is taken as full: the core's muxer would fail on its next
// write, and the rest of the machine needs room too.
constexpr qint64 kLeastFreeBytes = 4 * 1024 * 1024;
constexpr int kTickMs = 1000;
constexpr int kClosingTickMs = 200;
// A core that is busy opening the next channel may take its time; the file is judged as it
// is after this.
constexpr int kClosingMs = 5000;

bool freeSpaceRunsOut(const QString& folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() >= 0 &&
           storage.bytesAvailable() < kLeastFreeBytes;
}

void sendDumpCache(MpvSession* session, const char* start, const char* end, const char* path) {
    mpv_handle* mpv = session ? session->handle() : nullptr;
    if (!mpv) return;
    const char* args[] = {"dump-cache", start, end, path, nullptr};
    // The command replies only when the dump ends: never waited for.
    mpv_command_async(mpv, 0, args);
}
}  // namespace

Recorder::Recorder(MpvSession& session, const QString& folder, QObject* parent)
    : QObject(parent), session_(&session), folder_(folder) {
    connect(&tick_, &QTimer::timeout, this, &Recorder::check);
    connect(&closing_, &QTimer::timeout, this, &Recorder::finishing);
}

Recorder::~Recorder() {
    if (isRecording()) sendDumpCache(session_, "0", "0", "");
}

bool Recorder::needsProbedOpen() const {
    if (!session_) return false;
    const int tracks = session_->propertyText(QStringLiteral("track-list/count")).toInt();
    for (int i = 0; i < tracks; ++i) {
        const QString track = QStringLiteral("track-list/%1/").arg(i);
        if (session_->propertyText(track + QStringLiteral("type")) != QLatin1String("audio") ||
            session_->propertyText(track + QStringLiteral("selected")) != QLatin1String("yes"))
            continue;
        if (session_->propertyText(track + QStringLiteral("demux-samplerate")).toInt() <= 0)
            return true;
    }
    return false;
}

bool Recorder::start(const QString& channelName) {
    if (isRecording()) return true;
    if (!session_ || needsProbedOpen()) return false;
    const QString extension =
        recordingExtension(session_->propertyText(QStringLiteral("file-format")));
    const QDateTime now = QDateTime::currentDateTime();
    QString path = QDir(folder_).filePath(recordingFileName(channelName, now, extension));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder_).filePath(recordingFileName(channelName, now, QString()).chopped(1) +
                                      QStringLiteral(" (%1).").arg(n) + extension);
    return startInto(path);
}

bool Recorder::startInto(const QString& path) {
    if (isRecording()) return true;
    if (!session_ || needsProbedOpen()) return false;
    if (!QDir().mkpath(folder_) || !QFileInfo(folder_).isWritable()) {
        emit stopped(folderUnwritableNotice(folder_), QString());
        return false;
    }
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        emit stopped(folderUnwritableNotice(folder_), QString());
        return false;
    }
    probe.close();
    if (freeSpaceRunsOut(folder_)) {
        QFile::remove(path);
        emit stopped(diskFullNotice(folder_), QString());
        return false;
    }
    // From the newest packet read: the channel as it comes, not what the core reads ahead of
    // the picture (two seconds and more of an HLS channel); the file's head is cut to the next
    // key frame once it is closed.
    QString position = session_->propertyText(QStringLiteral("demuxer-cache-time"));
    if (position.isEmpty()) position = session_->propertyText(QStringLiteral("time-pos"));
    if (position.isEmpty()) position = QStringLiteral("0");
    sendDumpCache(session_, position.toUtf8().constData(), "no",
                  QFile::encodeName(path).constData());
    path_ = path;
    clock_.start();
    tick_.start(kTickMs);
    emit readoutChanged(readout());
    return true;
}

void Recorder::stop() {
    if (isRecording()) end(savedNotice(path_));
}

QString Recorder::readout() const {
    return isRecording() ? recordingReadout(clock_.elapsed() / 1000) : QString();
}

void Recorder::check() {
    if (!isRecording()) return;
    if (!QFileInfo::exists(path_) || !QFileInfo(folder_).isWritable()) {
        end(folderUnwritableNotice(folder_));
        return;
    }
    if (freeSpaceRunsOut(folder_)) {
        end(diskFullNotice(path_));
        return;
    }
    emit readoutChanged(readout());
}

void Recorder::end(const QString& notice) {
    tick_.stop();
    sendDumpCache(session_, "0", "0", "");
    closingPath_ = path_;
    closingNotice_ = notice;
    path_.clear();
    emit readoutChanged(QString());
    lastSize_ = -1;
    closingClock_.start();
    closing_.start(kClosingTickMs);
}

void Recorder::finishing() {
    const qint64 size = QFileInfo(closingPath_).size();
    const bool still = size == lastSize_;
    lastSize_ = size;
    if (!still && !closingClock_.hasExpired(kClosingMs)) return;
    closing_.stop();
    if (closingPath_.endsWith(QLatin1String(".ts"))) trimTsToFirstKeyFrame(closingPath_);
    emit stopped(closingNotice_, closingPath_);
}
