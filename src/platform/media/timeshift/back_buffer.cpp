#include "platform/media/timeshift/back_buffer.h"

#include <mpv/client.h>

#include <QDir>
#include <QVariantMap>

#include "platform/media/engine/mpv_session.h"

namespace {
constexpr int kPollMs = 500;
}  // namespace

BackBuffer::BackBuffer(MpvSession& session, const BackBufferBounds& bounds,
                       const QString& cacheFolder, Start start, QObject* parent)
    : QObject(parent),
      session_(&session),
      bounds_(bounds),
      cacheFolder_(cacheFolder),
      awaitingNextFile_(start == Start::WithTheNextFile) {
    connect(&session, &MediaEngine::propertyRead, this, &BackBuffer::propertyRead);
    // Until the channel opened again has its new file, the old one is still read here.
    connect(&session, &MediaEngine::fileLoaded, this, [this] { awaitingNextFile_ = false; });
    connect(&poll_, &QTimer::timeout, this, &BackBuffer::refresh);
    if (bounds_.enabled) poll_.start(kPollMs);
}

void BackBuffer::prepareEngine() {
    if (!session_ || !bounds_.enabled) return;
    QDir().mkpath(cacheFolder_);
    session_->setPropertyAsync("cache", QStringLiteral("yes"));
    // A live channel is not seekable to libmpv unless told so, even inside its own cache.
    session_->setPropertyAsync("force-seekable", true);
    session_->setPropertyAsync("cache-on-disk", true);
    session_->setPropertyAsync("cache-dir", cacheFolder_);
    // At live the engine's usual read-ahead; behind live, the time bound (setBehind).
    session_->setPropertyAsync("cache-secs", kUsualCacheSeconds);
    // With the packets on disk these bound the packets' records in memory only.
    session_->setPropertyAsync("demuxer-max-bytes", QString::number(bounds_.bytes));
    session_->setPropertyAsync("demuxer-max-back-bytes", QString::number(bounds_.bytes));
    liveLag_ = -1;
    diskBoundSent_ = false;
}

void BackBuffer::setPaused(bool paused) {
    notePaused(paused);
    if (session_) session_->setPaused(paused);
}

void BackBuffer::notePaused(bool paused) {
    paused_ = paused;
    if (paused && bounds_.enabled) setBehind(true);
}

void BackBuffer::step(double seconds) {
    if (!bounds_.enabled) return;
    const BufferWindow live = liveWindow();
    const double to = steppedPosition(live, position_, seconds);
    setBehind(paused_ || ::delaySeconds(live, to) > 0);
    seekTo(to);
}

void BackBuffer::goLive() {
    if (!bounds_.enabled) return;
    setBehind(paused_);
    seekTo(liveWindow().live);
}

void BackBuffer::setBehind(bool behind) {
    const bool back = behind_ && !behind;
    const bool changed = behind_ != behind;
    behind_ = behind;
    // Behind live the read-ahead is the time bound, a little more so that the held position,
    // not the engine, decides what goes. At live it is the usual one: read far ahead, a channel
    // that changes its codec is seen to change long before its picture does.
    if (changed && session_)
        session_->setPropertyAsync("cache-secs",
                                   behind ? bounds_.seconds + 30 : kUsualCacheSeconds);
    if (back) emit backAtLive();
}

BufferWindow BackBuffer::liveWindow() const {
    BufferWindow live = window_;
    live.live = window_.live - qMax(0.0, liveLag_);
    return live;
}

int BackBuffer::delaySeconds() const {
    return behind_ ? ::delaySeconds(liveWindow(), position_) : 0;
}

void BackBuffer::seekTo(double position) {
    mpv_handle* mpv = session_ ? session_->handle() : nullptr;
    if (!mpv) return;
    // Relative to where the core is, not to the last position read: that may be half a
    // second old, or older on a busy machine. To the key frame there, as other players step:
    // an exact step first decodes every picture from it (43 ms against 5 ms, 24 pictures past
    // a key frame of a 360p channel, more for a sharper one).
    const QByteArray by = QByteArray::number(position - position_, 'f', 3);
    const char* args[] = {"seek", by.constData(), "relative+keyframes", nullptr};
    mpv_command_async(mpv, 0, args);
    position_ = position;
    positionRequest_ = 0;  // an answer asked for before the seek is stale
    positionKnown_ = false;
    emit changed();
}

void BackBuffer::refresh() {
    if (!session_) return;
    stateRequest_ = session_->readProperty(QStringLiteral("demuxer-cache-state"));
    positionRequest_ = session_->readProperty(QStringLiteral("time-pos"));
}

void BackBuffer::propertyRead(quint64 request, const QVariant& value) {
    if (request == 0) return;
    if (request == positionRequest_) {
        positionRequest_ = 0;
        if (value.isValid()) {
            position_ = value.toDouble();
            positionKnown_ = true;
        }
        return;
    }
    if (request != stateRequest_) return;
    stateRequest_ = 0;
    const QVariantMap state = value.toMap();
    const QVariantList ranges = state.value(QStringLiteral("seekable-ranges")).toList();
    if (ranges.isEmpty()) return;
    // The range that holds the newest packets is the buffer; others are left from seeks.
    BufferWindow window{0, -1};
    for (const QVariant& r : ranges) {
        const QVariantMap range = r.toMap();
        const double end = range.value(QStringLiteral("end")).toDouble();
        if (end > window.live) window = {range.value(QStringLiteral("start")).toDouble(), end};
    }
    window_ = window;
    diskBytes_ = state.value(QStringLiteral("file-cache-bytes")).toLongLong();
    // At live the engine's read-ahead in front of the picture grows over the first seconds
    // (an HLS channel fetches its segments ahead): live is where the picture is then.
    if (!behind_ && !paused_ && positionKnown_ && position_ > 0)
        liveLag_ = qMax(0.0, window_.live - position_);

    const BufferWindow live = liveWindow();
    // Only behind live: a live picture is never moved (a seek there, as a channel opened again
    // in place for its new codec started, left it standing). And only from a position the core
    // has told: one set by a seek may not be where it landed.
    const double held = heldPosition(live, bounds_, position_);
    if (behind_ && positionKnown_ && held > position_ + 1) seekTo(held);
    if (diskFileOverBound(diskBytes_, bounds_) && !awaitingNextFile_ && !diskBoundSent_) {
        diskBoundSent_ = true;
        emit diskBoundReached();
    }
    emit changed();
}
