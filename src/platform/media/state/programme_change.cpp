/*
 * Detects from timed samples that the playing position stands still although data came in, and
 * separately limits how often and how many times in a row a stream is reopened.
 */
#include "platform/media/state/programme_change.h"

namespace programme_change {

bool Standstill::seen(const Sample& sample) {
    if (sample.position < 0 || sample.cacheEnd < 0) {
        since_.reset();
        return false;
    }
    // since_ stays at the first sample of a standstill, so slow creeping adds up: from 10.00, a
    // position of 10.02 still stands and 10.03 starts afresh.
    if (!since_ || sample.position > since_->position + 0.02 ||
        sample.position < since_->position) {
        since_ = sample;
        told_ = false;
        return false;
    }
    // Each standstill is reported once; only a restart of the measurement allows another report.
    if (told_) return false;
    const bool dataCame = sample.cacheEnd - since_->cacheEnd >= kGrowthSeconds ||
                          sample.cacheEnd - sample.position >= kAheadSeconds;
    const bool still = sample.atMs - since_->atMs >= kStillMs && dataCame;
    if (still) told_ = true;
    return still;
}

bool Reopenings::allowed(qint64 nowMs) const {
    if (inARow_ >= kReopensInARow) return false;
    return !last_ || nowMs - *last_ >= kReopenSpacingMs;
}

void Reopenings::reopened(qint64 nowMs) {
    last_ = nowMs;
    ++inARow_;
}

void Reopenings::playedSteadily(qint64 sinceMs, qint64 nowMs) {
    if (nowMs - sinceMs >= kSteadyMs) inARow_ = 0;
}

}  // namespace programme_change
