#include "platform/media/channel/variant_chooser.h"

#include <algorithm>

namespace {

// A step down looks at this much of the recent past, so one slow second is no reason.
constexpr qint64 kDownWindowMs = 2000;
// The reader kept going and got less than this share of the bit rate (a peak
// rate, where the segments' average is lower) with this little buffered: the
// buffer drains.
constexpr double kDrainingShare = 0.75;
constexpr double kLowBufferSeconds = 1.5;
// A link that dropped (VariantChooser::kDroppedShare) tells it in the last
// second (the engine's rate is itself a second's), with twice as much buffered.
constexpr qint64 kLatelyMs = 1000;
// The relay's rate counts where a download waited on the link this long over
// the window, or over its last second.
constexpr qint64 kLinkBusyWindowMs = 1000;
constexpr qint64 kLinkBusyLatelyMs = 500;
// The step goes to what the newest half second carried, where a download
// waited on the link for most of it: a last second that tells of a drop still
// holds some of the faster line (the step went to the middle variant on a
// 1 Mbit/s line, and down again 2.5 s later).
constexpr qint64 kNewestMs = 500;
constexpr qint64 kLinkBusyNewestMs = 300;
// A variant that starts (the channel's first, or one stepped down to) fills its
// buffer first: no judgement on it before this. One stepped up to takes over
// with its buffer filled, and is judged sooner.
constexpr qint64 kSettleMs = 3000;
constexpr qint64 kSettleAfterStepUpMs = 1000;
// Probes are this far apart at the least, and only over a buffer this full.
// A probe shares the link with the channel for up to a segment's duration
// over the margin, which a buffer this full rides out.
constexpr qint64 kProbeEveryMs = 8000;
constexpr double kProbeBufferSeconds = 2.5;
// A link that did not carry the next bit rate is asked again less often, and
// less often still each time it did not (each probe takes from the channel's
// share of a line that barely carries it).
constexpr qint64 kProbeAfterFailureMs = 12000;
constexpr int kMostProbeBackOffs = 2;
// After a probe at VariantChooser::kFastUpMargin the next one comes this soon; so does one
// after a failed probe where the relay has since seen this variant's segments come this many
// times faster than the next bit rate: the line turned fast, and the failures tell nothing of
// it. The margin is wide: a line's burst makes a short download look fast on a slow line.
constexpr qint64 kFastProbeEveryMs = 1500;
constexpr double kLinkFastMargin = 3.0;

}  // namespace

VariantChooser::VariantChooser(const QList<qint64>& bandwidths, qint64 linkBitsPerSecond)
    : bandwidths_(bandwidths) {
    if (bandwidths_.isEmpty()) bandwidths_.append(0);
    failed_ = QList<bool>(bandwidths_.size(), false);
    estimate_ = linkBitsPerSecond;
    // What another channel's link carried may not hold for this one: above the
    // middle only where that link carried twice the bit rate.
    const int middle = int((bandwidths_.size() - 1) / 2);
    const double link = double(linkBitsPerSecond);
    current_ = linkBitsPerSecond > 0 ? std::min(fittingVariant(link, kUpMargin),
                                                std::max(middle, fittingVariant(link, 2.0)))
                                     : middle;
}

int VariantChooser::fittingVariant(double bitsPerSecond, double margin) const {
    int best = 0;
    for (int i = 0; i < bandwidths_.size(); ++i)
        if (double(bandwidths_[i]) * margin <= bitsPerSecond) best = i;
    return best;
}

void VariantChooser::stepped(int index, qint64 atMs) {
    settleMs_ = started_ && index > current_ ? kSettleAfterStepUpMs : kSettleMs;
    current_ = std::clamp(index, 0, int(bandwidths_.size() - 1));
    since_ = atMs;
    started_ = true;
    recent_.clear();
    firstPassMs_ = -1;
    fastProbes_ = 0;
    linkFastMs_ = -1;
    probing_ = false;  // a probe under way is given up with the step
}

int VariantChooser::failed() {
    failed_[current_] = true;
    for (int i = current_ - 1; i >= 0; --i)
        if (!failed_[i]) return current_ = i;
    for (int i = current_ + 1; i < bandwidths_.size(); ++i)
        if (!failed_[i]) return current_ = i;
    return -1;
}

int VariantChooser::sample(const Sample& s) {
    if (!started_) stepped(current_, s.atMs);
    recent_.push_back(s);
    while (recent_.size() > 1 && s.atMs - recent_.front().atMs > kDownWindowMs) recent_.pop_front();
    if (s.stalled) {
        lastStallMs_ = s.atMs;
        firstPassMs_ = -1;
        fastProbes_ = 0;
    }
    if (s.linkBytes >= 0) noteFastLink(s.atMs);
    if (s.atMs - since_ < settleMs_ || current_ == 0) return -1;
    // A window not yet full tells only through the relay, of its last second.
    const bool shortWindow = s.atMs - recent_.front().atMs < kDownWindowMs - 300;
    if (shortWindow && s.linkBytes < 0) return -1;

    // Down: the picture waits, or the link brings less than the channel plays
    // while the buffer runs low.
    const double bitRate = double(bandwidths_[current_]);
    Rates rates = s.linkBytes >= 0 ? relayRates(s.atMs) : engineRates(s, bitRate);
    if (shortWindow) {
        if (rates.lately < 0) return -1;
        rates.window = -1;
        rates.carried = rates.lately;
    }
    // A probe takes the line from the stream for a while: what came in
    // meanwhile says nothing of what the line carries, only a stall does.
    const bool probedLately =
        probing_ || (lastProbeEndMs_ >= 0 && s.atMs - lastProbeEndMs_ < kDownWindowMs);
    // A link that dropped will not last: no need to wait for the buffer to run low.
    const bool draining =
        !probedLately && ((rates.window >= 0 && rates.window < kDrainingShare * bitRate &&
                           s.bufferedSeconds < kLowBufferSeconds) ||
                          (rates.lately >= 0 && rates.lately < kDroppedShare * bitRate &&
                           s.bufferedSeconds < 2 * kLowBufferSeconds));
    if (!s.stalled && !draining) return -1;
    if (rates.window > 0) estimate_ = qint64(rates.window);
    shareCarried_ = s.stalled ? 0 : rates.carried / bitRate;
    // Straight to what the link carries now (its slowest second lately), in one step.
    const int fitting = rates.slowest > 0 ? fittingVariant(rates.slowest, 1.0 / kDrainingShare) : 0;
    return std::min(fitting, current_ - 1);
}

VariantChooser::Rates VariantChooser::engineRates(const Sample& s, double bitRate) const {
    bool reading = true, readingLately = true;
    double rate = 0, lately = 0, slowest = -1;
    int latelyCount = 0;
    for (const Sample& r : recent_) {
        reading = reading && !r.readerIdle;
        rate += r.inputBytesPerSecond;
        if (slowest < 0 || r.inputBytesPerSecond < slowest) slowest = r.inputBytesPerSecond;
        if (s.atMs - r.atMs <= kLatelyMs) {
            readingLately = readingLately && !r.readerIdle;
            lately += r.inputBytesPerSecond;
            ++latelyCount;
        }
    }
    rate = rate * 8 / double(recent_.size());
    lately = lately * 8 / double(std::max(1, latelyCount));
    slowest *= 8;
    // The seconds of stream that came in over the window, at this bit rate.
    const Sample& first = recent_.front();
    const double cameIn =
        (s.readerSeconds + s.bufferedSeconds) - (first.readerSeconds + first.bufferedSeconds);
    if (first.readerSeconds >= 0 && s.readerSeconds >= 0 && cameIn >= 0 && cameIn < 60 &&
        s.atMs > first.atMs) {
        const double carried = cameIn * 1000 / double(s.atMs - first.atMs) * bitRate;
        rate = std::min(rate, carried);
        slowest = std::min(slowest, carried);
    }
    // Only a reader that kept going tells what the link brings.
    Rates rates;
    rates.window = reading ? rate : -1;
    rates.lately = readingLately ? lately : -1;
    rates.slowest = slowest;
    rates.carried = std::min(rate, lately);
    return rates;
}

VariantChooser::Rates VariantChooser::relayRates(qint64 atMs) const {
    qint64 bytes = 0, busyMs = 0, latelyBytes = 0, latelyBusyMs = 0, newestBytes = 0,
           newestBusyMs = 0;
    for (const Sample& r : recent_) {
        if (r.linkBytes < 0) continue;
        bytes += r.linkBytes;
        busyMs += r.linkBusyMs;
        if (atMs - r.atMs <= kLatelyMs) {
            latelyBytes += r.linkBytes;
            latelyBusyMs += r.linkBusyMs;
        }
        if (atMs - r.atMs < kNewestMs) {
            newestBytes += r.linkBytes;
            newestBusyMs += r.linkBusyMs;
        }
    }
    // Only a download that waited on the link long enough tells what it carries:
    // a wait for the next segment at the live edge tells nothing.
    Rates rates;
    if (busyMs >= kLinkBusyWindowMs) rates.window = double(bytes) * 8000 / double(busyMs);
    if (latelyBusyMs >= kLinkBusyLatelyMs)
        rates.lately = double(latelyBytes) * 8000 / double(latelyBusyMs);
    rates.slowest = rates.window < 0   ? rates.lately
                    : rates.lately < 0 ? rates.window
                                       : std::min(rates.window, rates.lately);
    rates.carried = std::max(0.0, rates.slowest);
    if (newestBusyMs >= kLinkBusyNewestMs) {
        const double newest = double(newestBytes) * 8000 / double(newestBusyMs);
        rates.slowest = rates.slowest < 0 ? newest : std::min(rates.slowest, newest);
    }
    return rates;
}

void VariantChooser::noteFastLink(qint64 atMs) {
    if (current_ + 1 >= bandwidths_.size()) return;
    qint64 bytes = 0, busyMs = 0;
    for (const Sample& r : recent_) {
        if (r.linkBytes < 0) continue;
        bytes += r.linkBytes;
        busyMs += r.linkBusyMs;
    }
    // At least a second of the stream, or a playlist alone would look fast.
    if (double(bytes) * 8 < double(bandwidths_[current_])) return;
    const double rate = double(bytes) * 8000 / double(std::max<qint64>(1, busyMs));
    if (rate >= kLinkFastMargin * double(bandwidths_[current_ + 1])) linkFastMs_ = atMs;
}

bool VariantChooser::wantsProbe(qint64 atMs) const {
    if (current_ + 1 >= bandwidths_.size() || failed_[current_ + 1]) return false;
    if (atMs - since_ < kSettleMs || recent_.empty()) return false;
    qint64 wait = kProbeEveryMs;
    if (fastProbes_ > 0 || (failedProbes_ > 0 && linkFastMs_ > lastProbeEndMs_))
        wait = kFastProbeEveryMs;
    else if (failedProbes_ > 0)
        wait = kProbeAfterFailureMs << std::min(failedProbes_ - 1, kMostProbeBackOffs);
    if (lastProbeMs_ >= 0 && atMs - lastProbeMs_ < wait) return false;
    const Sample& last = recent_.back();
    return !last.stalled && last.bufferedSeconds >= kProbeBufferSeconds &&
           (lastStallMs_ < 0 || atMs - lastStallMs_ >= kUpHoldMs);
}

void VariantChooser::probeStarted(qint64 atMs) {
    lastProbeMs_ = atMs;
    probing_ = true;
}

int VariantChooser::probed(bool inTime, qint64 bitsPerSecond, qint64 atMs) {
    probing_ = false;
    lastProbeEndMs_ = atMs;
    if (bitsPerSecond > 0 && (inTime || bitsPerSecond < estimate_ || estimate_ == 0))
        estimate_ = bitsPerSecond;
    failedProbes_ = inTime ? 0 : failedProbes_ + 1;
    if (!inTime || current_ + 1 >= bandwidths_.size()) {
        firstPassMs_ = -1;
        fastProbes_ = 0;
        return -1;
    }
    const bool fast = double(bitsPerSecond) >= kFastUpMargin * double(bandwidths_[current_ + 1]);
    fastProbes_ = fast ? fastProbes_ + 1 : 0;
    if (firstPassMs_ < 0) firstPassMs_ = atMs;
    if (atMs - firstPassMs_ >= kUpHoldMs || fastProbes_ >= kFastUpProbes) return current_ + 1;
    return -1;
}
