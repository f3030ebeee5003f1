#include "platform/media/engine/decoder_tuning.h"

#include <QThread>

#include "platform/media/engine/decoder_threads.h"
#include "platform/media/engine/mpv_session.h"

DecoderTuning::DecoderTuning(MpvSession& session) : QObject(&session), session_(session) {
    dropWatch_.setSingleShot(true);
    dropWatch_.setInterval(kDropWatchMs);
    connect(&dropWatch_, &QTimer::timeout, this, [this] {
        if (session_.isValid() &&
            droppedFrames() - dropsAtFirstFrame_ >= kDroppedFramesBeforeRestart)
            restartDecoder();
    });
}

void DecoderTuning::setThreads(int threads) {
    threads_ = threads;
    // Taken when the next video decoder starts.
    session_.setPropertyAsync("vd-lavc-threads", qint64(threads));
}

void DecoderTuning::fileLoading() {
    setThreads(kQuickStartDecoderThreads);
    checked_ = false;
    restarting_ = false;
    dropWatch_.stop();
}

// Most live streams are opened without probing, so their size is known only
// once a frame is decoded; where the demuxer knows it already, the decoder
// starts with the threads it needs.
void DecoderTuning::streamOpened() {
    const int tracks = session_.propertyText(QStringLiteral("track-list/count")).toInt();
    for (int track = 0; track < tracks; ++track) {
        const QString at = QStringLiteral("track-list/%1/").arg(track);
        if (session_.propertyText(at + QStringLiteral("type")) != QLatin1String("video")) continue;
        const VideoStreamShape stream{
            session_.propertyText(at + QStringLiteral("codec")),
            session_.propertyText(at + QStringLiteral("demux-w")).toInt(),
            session_.propertyText(at + QStringLiteral("demux-h")).toInt(),
            session_.propertyText(at + QStringLiteral("demux-fps")).toDouble()};
        if (stream.width > 0) {
            checked_ = true;
            const int threads = decoderThreadsFor(stream, QThread::idealThreadCount());
            if (threads != threads_) setThreads(threads);
        }
        break;
    }
}

bool DecoderTuning::holdsPlayback() {
    if (!checked_) {
        checked_ = true;
        if (giveTheDecoderTheThreadsItNeeds()) return true;
    }
    restarting_ = false;
    return false;
}

bool DecoderTuning::restartedDecoderShows() {
    if (!restarting_) return false;
    restarting_ = false;
    return true;
}

// At the first frame, the stream's size is known: a decoder far short of the
// threads the stream wants starts again with them (true: the viewer waits for
// that one), one a little short only if it drops frames in the next seconds.
// A new decoder begins at the next key frame, so the picture of such a
// channel comes that much later, and then keeps up (a 2160p50 HEVC channel
// decoded 36 frames a second with two threads).
bool DecoderTuning::giveTheDecoderTheThreadsItNeeds() {
    const VideoStreamShape stream{
        session_.propertyText(QStringLiteral("current-tracks/video/codec")),
        session_.propertyText(QStringLiteral("video-params/w")).toInt(),
        session_.propertyText(QStringLiteral("video-params/h")).toInt(),
        session_.propertyText(QStringLiteral("estimated-vf-fps")).toDouble()};
    wanted_ = decoderThreadsFor(stream, QThread::idealThreadCount());
    switch (decoderChangeFor(threads_, wanted_)) {
        case DecoderChange::Keep:
            return false;
        case DecoderChange::RestartNow:
            return restartDecoder();
        case DecoderChange::RestartIfDropping:
            dropsAtFirstFrame_ = droppedFrames();
            dropWatch_.start();
            return false;
    }
    return false;
}

int DecoderTuning::droppedFrames() const {
    return session_.propertyText(QStringLiteral("frame-drop-count")).toInt() +
           session_.propertyText(QStringLiteral("decoder-frame-drop-count")).toInt();
}

bool DecoderTuning::restartDecoder() {
    const QString track = session_.propertyText(QStringLiteral("current-tracks/video/id"));
    if (track.isEmpty()) return false;
    setThreads(wanted_);
    // Choosing the track again starts a new decoder, which takes the new count.
    session_.setPropertyAsync("vid", QStringLiteral("no"));
    session_.setPropertyAsync("vid", track);
    restarting_ = true;
    return true;
}
