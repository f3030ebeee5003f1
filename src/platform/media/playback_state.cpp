/*
 * Turns the engine's events and the player's commands into one phase plus a few flags, from which
 * the numeric play state and the status line are computed on demand. A load goes from a request
 * number to an entry id and then through connecting and opening to running. Replies and ends that
 * match neither the pending request nor the wanted entry are dropped, so late news of an earlier
 * channel changes nothing. Once a playing stream drops, the healing flag turns later failures into
 * further retries until a picture returns or the retries are given up.
 */
#include "platform/media/playback_state.h"

namespace {
const QString kConnecting = QStringLiteral("正在连接…");
// Only %1 is a placeholder; the last percent sign stays, so 40 gives "正在缓冲 40%".
const QString kBuffering = QStringLiteral("正在缓冲 %1%");
const QString kAwaitingPicture = QStringLiteral("正在等待画面…");
const QString kReconnecting = QStringLiteral("正在重新连接…");
const QString kCannotPlay = QStringLiteral("无法播放该频道");
const QString kTimedOut = QStringLiteral("连接超时，无法播放该频道");
const QString kUnsupported = QStringLiteral("不支持的地址");
const QString kEnded = QStringLiteral("播放结束");
const QString kNoEngine = QStringLiteral("播放器无法启动");

// A reconnect counts as over once the cache has grown by this much past the
// point where the stream dropped.
constexpr double kRecoveredSeconds = 0.5;
}  // namespace

int PlaybackState::playState() const {
    switch (phase_) {
        case Phase::NoEngine:
            return Undefined;
        case Phase::Idle:
        case Phase::Refused:
        case Phase::Failed:
            return Ready;
        case Phase::Stopped:
            return Stopped;
        case Phase::Ended:
            return MediaEnded;
        case Phase::Retrying:
            return Reconnecting;
        case Phase::Connecting:
            return healing_ ? Reconnecting : Transitioning;
        case Phase::Opening:
            return reconnecting_ || healing_ ? Reconnecting : Buffering;
        case Phase::Running:
            // The order decides when several flags are set: a reconnect hides buffering, and
            // buffering hides a pause. A paused stream whose cache runs dry thus reports
            // Buffering.
            if (reconnecting_) return Reconnecting;
            if (pausedForCache_) return Buffering;
            return paused_ ? Paused : Playing;
    }
    return Undefined;
}

QString PlaybackState::statusText() const {
    switch (phase_) {
        case Phase::NoEngine:
            return kNoEngine;
        case Phase::Refused:
            return kUnsupported;
        case Phase::Failed:
            return failure_;
        case Phase::Ended:
            return kEnded;
        case Phase::Retrying:
            return kReconnecting;
        case Phase::Connecting:
            return healing_ ? kReconnecting : kConnecting;
        case Phase::Opening:
            if (reconnecting_ || healing_) return kReconnecting;
            if (!loaded_) return kConnecting;
            // A full cache with no frame yet is not buffering: the decoder waits
            // for the stream's next key frame.
            return bufferPercent_ < 100 ? kBuffering.arg(bufferPercent_) : kAwaitingPicture;
        case Phase::Running:
            if (reconnecting_) return kReconnecting;
            if (pausedForCache_) return kBuffering.arg(bufferPercent_);
            return {};
        case Phase::Idle:
        case Phase::Stopped:
            return {};
    }
    return {};
}

void PlaybackState::engineMissing() { phase_ = Phase::NoEngine; }

void PlaybackState::cleared() {
    // A missing engine is final here: clearing, refusing or stopping must not cover it with a
    // milder state.
    if (phase_ == Phase::NoEngine) return;
    phase_ = Phase::Idle;
    wantedEntry_ = -1;
    pendingRequest_ = 0;
    healing_ = false;
}

void PlaybackState::refused() {
    if (phase_ == Phase::NoEngine) return;
    phase_ = Phase::Refused;
    wantedEntry_ = -1;
    pendingRequest_ = 0;
    healing_ = false;
}

// Shared by a first load and a retry. It leaves healing_ alone, because the two callers differ in
// just that, and paused_ too, which changes only when a pause change is reported.
void PlaybackState::startConnecting(quint64 request) {
    phase_ = Phase::Connecting;
    pendingRequest_ = request;
    wantedEntry_ = -1;
    loaded_ = false;
    pausedForCache_ = false;
    bufferPercent_ = 0;
    reconnecting_ = false;
    // Negative means that no cache reading has arrived for this opening.
    cacheEnd_ = cacheEndAtDrop_ = -1;
}

void PlaybackState::loadRequested(quint64 request) {
    startConnecting(request);
    healing_ = false;
}

void PlaybackState::retryRequested(quint64 request) {
    if (phase_ != Phase::Retrying) return;
    startConnecting(request);
}

void PlaybackState::loadAccepted(quint64 request, qint64 entryId) {
    // Zero stands for no pending request, so without the second test a reply numbered 0 would
    // match when nothing is awaited.
    if (request != pendingRequest_ || request == 0) return;
    pendingRequest_ = 0;
    wantedEntry_ = entryId;
    // libmpv may have started the entry before its reply was handled.
    if (isCurrent() && phase_ == Phase::Connecting) phase_ = Phase::Opening;
}

void PlaybackState::loadRejected(quint64 request) {
    if (request != pendingRequest_ || request == 0) return;
    pendingRequest_ = 0;
    // A rejected retry goes back to waiting for the next one; a rejected first load is final.
    if (healing_)
        phase_ = Phase::Retrying;
    else
        loadFailed();
}

void PlaybackState::loadFailed() {
    phase_ = Phase::Failed;
    failure_ = kCannotPlay;
    wantedEntry_ = -1;
    pendingRequest_ = 0;
    healing_ = false;
}

void PlaybackState::stoppedByUser() {
    if (phase_ == Phase::NoEngine) return;
    phase_ = Phase::Stopped;
    wantedEntry_ = -1;
    pendingRequest_ = 0;
    healing_ = false;
}

void PlaybackState::timedOut() {
    // healing_ stays set, so the next attempt still counts as a retry. Forgetting the entry and
    // the request makes late answers to this attempt miss.
    if (healing_) {
        phase_ = Phase::Retrying;
        wantedEntry_ = -1;
        pendingRequest_ = 0;
        return;
    }
    phase_ = Phase::Failed;
    failure_ = kTimedOut;
    wantedEntry_ = -1;
    pendingRequest_ = 0;
}

void PlaybackState::retriesExhausted() {
    if (phase_ != Phase::Retrying) return;
    loadFailed();
}

void PlaybackState::dropped(bool playedUntilNow) {
    reconnecting_ = false;
    if (playedUntilNow || healing_) {
        healing_ = true;
        phase_ = Phase::Retrying;
        wantedEntry_ = -1;
        return;
    }
    // A stream that ends before its first frame never played: as good as an
    // error to the viewer.
    phase_ = Phase::Failed;
    failure_ = kCannotPlay;
}

void PlaybackState::fileStarted(qint64 entryId) {
    activeEntry_ = entryId;
    if (isCurrent() && phase_ == Phase::Connecting) phase_ = Phase::Opening;
}

void PlaybackState::fileLoaded() {
    if (isLive()) loaded_ = true;
}

void PlaybackState::playbackRestarted() {
    if (!isLive()) return;
    loaded_ = true;
    phase_ = Phase::Running;
    reconnecting_ = false;
    healing_ = false;
}

void PlaybackState::fileEnded(qint64 entryId, bool eof, bool error) {
    if (entryId != wantedEntry_ || wantedEntry_ < 0) return;
    // After a stop, failure or timeout the phase has already been settled, and the end that
    // follows must not overwrite it.
    if (phase_ != Phase::Connecting && phase_ != Phase::Opening && phase_ != Phase::Running) return;
    // Taken before the phase changes, since dropped() needs to know whether a picture had been
    // shown.
    const bool played = phase_ == Phase::Running;
    // A stream that reaches its end cleanly has ended; one that ends while
    // FFmpeg was reconnecting, or with an error, has dropped.
    if (eof && played && !reconnecting_ && !error) {
        phase_ = Phase::Ended;
        reconnecting_ = false;
    } else if (error || eof) {
        dropped(played);
    } else {
        // Neither end of stream nor error: the entry was ended on purpose, so no retry follows.
        phase_ = Phase::Stopped;
        reconnecting_ = false;
        healing_ = false;
    }
}

void PlaybackState::fileRedirected(qint64 entryId, qint64 replacementId) {
    // The wanted id moves to the replacement, so that its events are accepted and a later end of
    // the old entry is ignored.
    if (entryId == wantedEntry_ && wantedEntry_ >= 0 && replacementId > 0) {
        wantedEntry_ = replacementId;
        phase_ = Phase::Connecting;
    }
}

void PlaybackState::eofReached() {
    // While FFmpeg reconnects, the end of what it had is no end of the channel.
    if (isLive() && phase_ == Phase::Running && !reconnecting_) phase_ = Phase::Ended;
}

void PlaybackState::pauseChanged(bool paused) { paused_ = paused; }

void PlaybackState::pausedForCacheChanged(bool paused) {
    if (isLive()) pausedForCache_ = paused;
}

void PlaybackState::bufferingChanged(int percent) {
    // Held to 0..100 because the status text compares with 100: a report of 130 counts as full.
    if (isLive()) bufferPercent_ = qBound(0, percent, 100);
}

void PlaybackState::cacheEndChanged(double seconds) {
    if (!isLive()) return;
    cacheEnd_ = seconds;
    // With a drop at 12.0 s, a reading of 12.5 still counts as reconnecting and 12.6 ends it. If
    // nothing was read before the drop, the first reading ends it.
    if (reconnecting_ && (cacheEndAtDrop_ < 0 || seconds > cacheEndAtDrop_ + kRecoveredSeconds))
        reconnecting_ = false;
}

void PlaybackState::reconnecting() {
    if (!isLive()) return;
    reconnecting_ = true;
    // A repeated report moves the mark up to the latest reading, so the growth is measured from
    // the most recent drop.
    cacheEndAtDrop_ = cacheEnd_;
}
