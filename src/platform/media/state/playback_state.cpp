/*
 * Follows one stream through a set of phases, driven by the player's requests and libmpv's events,
 * and works out the play state and the status line from them on demand. A load passes through
 * Connecting and Opening to Running: the request number is exchanged for a playlist entry, and
 * that entry must match the one libmpv has started. A stream that drops after it played goes to
 * Retrying with healing_ set, and waits there until the player asks for a retry or gives up.
 */
#include "platform/media/state/playback_state.h"

namespace {
// A reconnect counts as over once the cache has grown by this much past the
// point where the stream dropped.
constexpr double kRecoveredSeconds = 0.5;
// A channel being healed is given up once this many of its reopenings since
// it last played had an answer with nothing to play.
constexpr int kMostHollowAnswers = 3;
}  // namespace

PlayState PlaybackState::playState() const {
    switch (phase_) {
        case Phase::NoEngine:
            return PlayState::Undefined;
        case Phase::Idle:
        case Phase::Refused:
        case Phase::Failed:
            return PlayState::Ready;
        case Phase::Stopped:
            return PlayState::Stopped;
        case Phase::Ended:
            return PlayState::MediaEnded;
        case Phase::Retrying:
            return PlayState::Reconnecting;
        case Phase::Connecting:
            return healing_ ? PlayState::Reconnecting : PlayState::Transitioning;
        case Phase::Opening:
            return reconnecting_ || healing_ ? PlayState::Reconnecting : PlayState::Buffering;
        case Phase::Running:
            // The order ranks the causes. A reconnect hides everything else, and a pause for the
            // cache outranks the viewer's pause, but a starved picture counts only when not
            // paused: paused and starved gives Paused.
            if (reconnecting_) return PlayState::Reconnecting;
            if (pausedForCache_ || (starved_ && !paused_)) return PlayState::Buffering;
            return paused_ ? PlayState::Paused : PlayState::Playing;
    }
    return PlayState::Undefined;
}

// The status can be empty while playState() still reports work in progress, as when a stream is
// reopened in place and the old picture stays up.
PlaybackStatus PlaybackState::status() const {
    using Kind = PlaybackStatus::Kind;
    switch (phase_) {
        case Phase::NoEngine:
            return {Kind::NoEngine};
        case Phase::Refused:
            return {Kind::Unsupported};
        case Phase::Failed:
            return {failure_};
        case Phase::Ended:
            return {Kind::Ended};
        case Phase::Retrying:
            return {Kind::Reconnecting};
        case Phase::Connecting:
            // Tested before healing_, so that a reopening in place shows no word over the held
            // picture.
            if (reopenedInPlace_) return {};
            return {healing_ ? Kind::Reconnecting : Kind::Connecting};
        case Phase::Opening:
            // No word stands over a picture that is already there.
            if (pictureShown_ || reopenedInPlace_) return {};
            if (reconnecting_ || healing_) return {Kind::Reconnecting};
            if (!loaded_) return {Kind::Connecting};
            // A full cache with no frame yet is not buffering: the decoder waits
            // for the stream's next key frame.
            if (bufferPercent_ >= 100) return {Kind::AwaitingPicture};
            // Reached below 100 only: a loaded stream at 40 percent reads Buffering with 40, while
            // at 100 the line above answers AwaitingPicture.
            return {Kind::Buffering, bufferPercent_};
        case Phase::Running:
            if (reconnecting_) return {Kind::Reconnecting};
            if (pausedForCache_) return {Kind::Buffering, bufferPercent_};
            if (starved_ && !paused_) return {Kind::Waiting};
            if (audioOnly_) return {Kind::AudioOnly};
            return {};
        case Phase::Idle:
        case Phase::Stopped:
            return {};
    }
    return {};
}

void PlaybackState::engineMissing() { phase_ = Phase::NoEngine; }

void PlaybackState::cleared() {
    // A missing engine is lasting here: clearing, refusing or stopping does not replace that
    // phase.
    if (phase_ == Phase::NoEngine) return;
    phase_ = Phase::Idle;
    // Without a wanted entry isCurrent() is false, so late file events of the old stream fail
    // their checks. A pending request of 0 does the same for a late answer to the load.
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

// Resets what belongs to a single opening. It leaves healing_, hollowAnswers_, paused_ and
// activeEntry_ alone, because a retry must keep the first two and the callers settle the rest.
void PlaybackState::startConnecting(quint64 request) {
    phase_ = Phase::Connecting;
    pendingRequest_ = request;
    wantedEntry_ = -1;
    loaded_ = false;
    reopenedInPlace_ = false;
    pictureShown_ = false;
    audioOnly_ = false;
    pausedForCache_ = false;
    starved_ = false;
    bufferPercent_ = 0;
    reconnecting_ = false;
    cacheEnd_ = cacheEndAtDrop_ = -1;
}

void PlaybackState::loadRequested(quint64 request) {
    startConnecting(request);
    // A load asked for afresh is no healing: if it fails before its first frame it ends in Failed,
    // not in Retrying.
    healing_ = false;
}

void PlaybackState::engineChanged(bool paused) {
    // Entries are numbered separately in each core, so an old number could match an entry of the
    // new core by chance.
    activeEntry_ = -1;
    paused_ = paused;
}

void PlaybackState::channelKeptPlaying(qint64 entryId, bool paused, bool hasVideo) {
    // Request 0 means that no answer is awaited. The stream has started already, so both entries
    // and the Running phase are set here instead of by events.
    startConnecting(0);
    wantedEntry_ = activeEntry_ = entryId;
    loaded_ = true;
    paused_ = paused;
    audioOnly_ = !hasVideo;
    healing_ = false;
    phase_ = Phase::Running;
}

void PlaybackState::reopenedInPlace(quint64 request) {
    if (phase_ != Phase::Running || !isCurrent()) return;
    startConnecting(request);
    // Must follow startConnecting(), which clears the flag. fileEnded() reads it to treat the
    // stream as one that had played.
    reopenedInPlace_ = true;
}

void PlaybackState::retryRequested(quint64 request) {
    if (phase_ != Phase::Retrying) return;
    // healing_ stays set, so the viewer sees Reconnecting through Connecting and Opening as well.
    startConnecting(request);
}

void PlaybackState::loadAccepted(quint64 request, qint64 entryId) {
    // Only the newest request counts: if 7 is followed by 8, the answer to 7 is ignored. The test
    // for 0 keeps an answer from matching when nothing is pending.
    if (request != pendingRequest_ || request == 0) return;
    pendingRequest_ = 0;
    wantedEntry_ = entryId;
    // libmpv may have started the entry before its reply was handled.
    if (isCurrent() && phase_ == Phase::Connecting) phase_ = Phase::Opening;
}

void PlaybackState::loadRejected(quint64 request) {
    if (request != pendingRequest_ || request == 0) return;
    pendingRequest_ = 0;
    // While healing, a refusal costs one attempt and the player may try again; otherwise it is
    // final.
    if (healing_)
        phase_ = Phase::Retrying;
    else
        loadFailed();
}

// Ends healing too, so needsRetry() is false and nothing more is tried until a new load.
void PlaybackState::loadFailed() {
    phase_ = Phase::Failed;
    failure_ = PlaybackStatus::Kind::CannotPlay;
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

// Running out of time ends a first opening as TimedOut, but sends a channel being healed back to
// Retrying.
void PlaybackState::timedOut() {
    if (healing_) {
        phase_ = Phase::Retrying;
        wantedEntry_ = -1;
        pendingRequest_ = 0;
        return;
    }
    phase_ = Phase::Failed;
    failure_ = PlaybackStatus::Kind::TimedOut;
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
        // Only real playing starts the count again; a reopening that fails while healing keeps it.
        if (playedUntilNow) hollowAnswers_ = 0;
        healing_ = true;
        phase_ = Phase::Retrying;
        // With no wanted entry, a second end event for the same entry is ignored by fileEnded().
        wantedEntry_ = -1;
        return;
    }
    // A stream that ends before its first frame never played: as good as an
    // error to the viewer.
    phase_ = Phase::Failed;
    failure_ = PlaybackStatus::Kind::CannotPlay;
}

void PlaybackState::fileStarted(qint64 entryId) {
    activeEntry_ = entryId;
    // The start may come before the load's answer, when wantedEntry_ is still -1. The entry is
    // then only remembered, and loadAccepted() makes the step to Opening.
    if (isCurrent() && phase_ == Phase::Connecting) phase_ = Phase::Opening;
}

void PlaybackState::fileLoaded() {
    if (isLive()) loaded_ = true;
}

void PlaybackState::tracksKnown(bool hasVideo) {
    if (isLive()) audioOnly_ = !hasVideo;
}

void PlaybackState::playbackRestarted() {
    // Accepted in Opening and in Running, so a restart in mid-play also clears the reconnecting
    // and healing marks.
    if (!isLive()) return;
    loaded_ = true;
    phase_ = Phase::Running;
    reconnecting_ = false;
    healing_ = false;
    reopenedInPlace_ = false;
}

void PlaybackState::pictureShown() {
    // Only the status line changes by this: it goes empty, while playState() stays as it was until
    // playback restarts.
    if (phase_ == Phase::Opening && isCurrent()) pictureShown_ = true;
}

// Sorts the end of the wanted entry. A clean end in Running gives Ended, but the same end during a
// reconnect gives Retrying. An error before the first frame gives TimedOut if the network gave up
// and CannotPlay if not, or Retrying while healing. An end with neither eof nor error gives
// Stopped.
void PlaybackState::fileEnded(qint64 entryId, bool eof, bool error, bool networkGaveUp) {
    if (entryId != wantedEntry_ || wantedEntry_ < 0) return;
    if (phase_ != Phase::Connecting && phase_ != Phase::Opening && phase_ != Phase::Running) return;
    // A stream reopened in place showed frames before it was reopened, so it counts as played
    // although its phase is not Running.
    const bool played = phase_ == Phase::Running || reopenedInPlace_;
    // A stream that reaches its end cleanly has ended; one that ends while
    // FFmpeg was reconnecting, or with an error, has dropped.
    if (eof && played && !reconnecting_ && !error) {
        phase_ = Phase::Ended;
        reconnecting_ = false;
    } else if (error && !played && !healing_ && networkGaveUp) {
        phase_ = Phase::Failed;
        failure_ = PlaybackStatus::Kind::TimedOut;
    } else if (error || eof) {
        dropped(played);
    } else {
        phase_ = Phase::Stopped;
        reconnecting_ = false;
        healing_ = false;
    }
}

void PlaybackState::endedWithNothingToPlay(qint64 entryId) {
    // The phase is compared before and after, since fileEnded() ignores foreign entries and may
    // also choose Failed. Only a change into Retrying is counted, and when the count reaches 3 the
    // channel goes to Failed.
    const Phase before = phase_;
    fileEnded(entryId, false, true);
    // Only an end of the stream asked for, while it is being healed, counts.
    if (before == Phase::Retrying || phase_ != Phase::Retrying) return;
    if (++hollowAnswers_ >= kMostHollowAnswers) loadFailed();
}

void PlaybackState::fileRedirected(qint64 entryId, qint64 replacementId) {
    if (entryId == wantedEntry_ && wantedEntry_ >= 0 && replacementId > 0) {
        // The replacement takes the place of the wanted entry, and the phase waits in Connecting
        // until fileStarted() names it.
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

// Noted in Running only, so a wait reported during the opening does not show up as starvation
// later.
void PlaybackState::starvedChanged(bool starved) { starved_ = starved && phase_ == Phase::Running; }

void PlaybackState::bufferingChanged(int percent) {
    if (isLive()) bufferPercent_ = qBound(0, percent, 100);
}

void PlaybackState::cacheEndChanged(double seconds) {
    if (!isLive()) return;
    cacheEnd_ = seconds;
    // With the drop at 12.0 seconds, 12.5 still counts as reconnecting and 12.6 ends it. If no
    // cache end was known at the drop, the first report ends it.
    if (reconnecting_ && (cacheEndAtDrop_ < 0 || seconds > cacheEndAtDrop_ + kRecoveredSeconds))
        reconnecting_ = false;
}

void PlaybackState::reconnecting() {
    if (!isLive()) return;
    reconnecting_ = true;
    // Keeps the cache end known at this moment, against which cacheEndChanged() measures the
    // growth.
    cacheEndAtDrop_ = cacheEnd_;
}
