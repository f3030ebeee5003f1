#include "platform/media/variant_chooser.h"

#include <algorithm>

namespace {

// A step down looks at this much of the recent past, so one slow second is no reason.
constexpr qint64 kDownWindowMs = 2000;
// The reader kept going and got less than this share of the bit rate: the buffer drains.
constexpr double kDrainingShare = 0.9;
// ...and what is buffered is down to this.
constexpr double kLowBufferSeconds = 1.5;
// A new variant fills its buffer first: no judgement on it before this.
constexpr qint64 kSettleMs = 3000;

}  // namespace

VariantChooser::VariantChooser(const QList<qint64>& bandwidths, qint64 linkBitsPerSecond)
    : bandwidths_(bandwidths) {
    if (bandwidths_.isEmpty()) bandwidths_.append(0);
    failed_ = QList<bool>(bandwidths_.size(), false);
    current_ = linkBitsPerSecond > 0 ? fittingVariant(double(linkBitsPerSecond), kUpMargin)
                                     : int((bandwidths_.size() - 1) / 2);
}

int VariantChooser::fittingVariant(double bitsPerSecond, double margin) const {
    int best = 0;
    for (int i = 0; i < bandwidths_.size(); ++i)
        if (double(bandwidths_[i]) * margin <= bitsPerSecond) best = i;
    return best;
}

void VariantChooser::stepped(int index, qint64 atMs) {
    current_ = std::clamp(index, 0, int(bandwidths_.size() - 1));
    since_ = atMs;
    started_ = true;
    recent_.clear();
    intake_.clear();
    aboveSinceMs_ = -1;
}

int VariantChooser::failed() {
    failed_[current_] = true;
    for (int i = current_ - 1; i >= 0; --i)
        if (!failed_[i]) return current_ = i;
    for (int i = current_ + 1; i < bandwidths_.size(); ++i)
        if (!failed_[i]) return current_ = i;
    return -1;
}

qint64 VariantChooser::linkEstimate() const {
    double bytes = 0, ms = 0;
    for (const Intake& i : intake_) {
        bytes += i.bytes;
        ms += i.ms;
    }
    // A few tenths of a second of reading tell nothing.
    return ms >= 500 ? qint64(bytes * 8 * 1000 / ms) : 0;
}

int VariantChooser::sample(const Sample& s) {
    if (!started_) stepped(current_, s.atMs);
    const double bitRate = double(bandwidths_[current_]);
    if (!recent_.empty() && s.atMs > recent_.back().atMs) {
        // What came in between two samples: what the buffer grew by and what
        // was played meanwhile. Only a reader that got something counts: one
        // waiting for the next segment to appear says nothing of the link.
        const Sample& before = recent_.back();
        const double ms = double(s.atMs - before.atMs);
        const double played = bitRate / 8 * ms / 1000;
        const double came = double(s.forwardBytes - before.forwardBytes) + played;
        if (!s.readerIdle && came > 1.5 * played && ms <= 1000)
            intake_.push_back({s.atMs, came, ms});
    }
    recent_.push_back(s);
    while (recent_.size() > 1 && s.atMs - recent_.front().atMs > kDownWindowMs) recent_.pop_front();
    while (!intake_.empty() && s.atMs - intake_.front().atMs > kUpHoldMs) intake_.pop_front();
    if (s.stalled) lastStallMs_ = s.atMs;

    if (s.atMs - since_ < kSettleMs) return -1;
    const bool coversWindow = s.atMs - recent_.front().atMs >= kDownWindowMs - 300;

    // Down: the picture waits, or the reader has been at it all along and the
    // link brings less than the channel plays while the buffer runs low.
    if (current_ > 0 && coversWindow) {
        bool reading = true;
        double rate = 0;
        for (const Sample& r : recent_) {
            reading = reading && !r.readerIdle;
            rate += r.inputBytesPerSecond;
        }
        rate = rate * 8 / double(recent_.size());
        const bool draining =
            reading && rate < kDrainingShare * bitRate && s.bufferedSeconds < kLowBufferSeconds;
        if (s.stalled || draining) {
            const int fitting = rate > 0 ? fittingVariant(rate, 1.0 / 0.8) : 0;
            return std::min(fitting, current_ - 1);
        }
    }

    // Up: the link has carried the next bit rate with margin for a while, with no stall.
    if (current_ + 1 < bandwidths_.size()) {
        const bool above = double(linkEstimate()) >= kUpMargin * double(bandwidths_[current_ + 1]);
        if (!above) {
            aboveSinceMs_ = -1;
        } else if (aboveSinceMs_ < 0) {
            aboveSinceMs_ = s.atMs;
        }
        const bool calm = lastStallMs_ < 0 || s.atMs - lastStallMs_ >= kUpHoldMs;
        if (aboveSinceMs_ >= 0 && s.atMs - aboveSinceMs_ >= kUpHoldMs && calm &&
            s.atMs - since_ >= kUpHoldMs)
            return current_ + 1;
    }
    return -1;
}
