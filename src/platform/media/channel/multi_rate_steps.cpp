// The steps between a channel's bit rates (see MultiRateChannel).
#include <QNetworkAccessManager>

#include "platform/media/channel/link_probe.h"
#include "platform/media/channel/link_relay.h"
#include "platform/media/channel/multi_rate_channel.h"
#include "platform/media/channel/request_budget.h"
#include "platform/media/channel/step_down.h"
#include "platform/media/channel/variant_chooser.h"
#include "platform/media/engine/engine_options.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/rack/engine_rack.h"
#include "platform/media/state/playback_state.h"

namespace {

// A step up takes over only once the higher bit rate has this much buffered: a
// link that drops just after it would otherwise find it with nothing in hand.
constexpr double kStepUpBufferSeconds = 2.5;
// ...and is given up when it has not got there in this long (the link does
// not carry both while the new one fills).
constexpr qint64 kStepUpGiveUpMs = 12000;

bool logging() { return qEnvironmentVariableIsSet("QUORVANE_MPV_LOG"); }

}  // namespace

void MultiRateChannel::stepFilling(const LinkSample& sample) {
    if (sample.bufferedSeconds >= kStepUpBufferSeconds)
        finishVariantStep();
    else if (settings_.clock() - stepAskedAt_ > kStepUpGiveUpMs)
        giveUpStepUp();
}

void MultiRateChannel::feedChooser(const LinkSample& sample, bool starved, qint64 linkBytes,
                                   qint64 linkBusyMs) {
    VariantChooser& chooser = *cores_[rack_.current()].chooser;
    VariantChooser::Sample s;
    s.atMs = settings_.clock();
    s.readerIdle = sample.readerIdle;
    s.bufferedSeconds = sample.bufferedSeconds;
    s.inputBytesPerSecond = sample.inputBytesPerSecond;
    s.stalled = starved;
    s.readerSeconds = sample.readerSeconds;
    s.linkBytes = linkBytes;
    s.linkBusyMs = linkBusyMs;
    const int step = chooser.sample(s);
    if (step >= 0 && logging())
        qInfo(
            "media: variant %d -> %d: buffered %.2f s, reader %s, input %.0f kbit/s, "
            "link estimate %lld kbit/s%s%s",
            chooser.current(), step, sample.bufferedSeconds, sample.readerIdle ? "idle" : "reading",
            sample.inputBytesPerSecond * 8 / 1000, chooser.linkEstimate() / 1000,
            starved ? ", stalled" : "", stepCore_ >= 0 ? ", while a step fills" : "");
    noteLink(chooser.linkEstimate());
    // The link dropped while a higher bit rate was filling: down it is.
    if (step >= 0 && step < chooser.current() && stepCore_ >= 0 && !steppingDown_)
        cancelVariantStep();
    if (step >= 0 && step != chooser.current() && stepCore_ < 0) {
        probe_.reset();
        stepToVariant(step);
    } else if (!probe_ && stepCore_ < 0 && chooser.wantsProbe(s.atMs)) {
        probeNextVariant();
    }
}

const StepDown& MultiRateChannel::stepDownWay() const {
    return relayed(rack_.current()) ? relayedStepDown() : directStepDown();
}

void MultiRateChannel::stepToVariant(int variant) {
    // The other bit rate opens in a core of its own while this one plays on,
    // and takes over at its first frame, as a channel switch does.
    const int spare = rack_.spare();
    if (spare < 0) return;
    host_.attachPicture();
    const int current = rack_.current();
    const HlsVariant& v = cores_[current].variants[variant];
    MediaEngine::Opening how;
    how.hlsPlaylist = true;
    // Opened probed as the channel was (for its sound, or for a recording, which goes on in
    // the other core and needs every stream's parameters).
    how.probeStreams = rack_.at(current).opening.probeStreams;
    if (!v.audioUri.isEmpty()) how.audioUrl = playableStreamUrl(v.audioUri.toString());
    // Either way it starts three segments back, as FFmpeg does: the newest
    // segment alone leaves it nothing to ride out a late one with.
    rack_.at(spare).session->setMuted(true);
    const bool paused = rack_.at(current).paused;
    if (loadInto(spare, playableStreamUrl(v.uri.toString()), paused, how, true) == 0) return;
    VariantChooser& chooser = *cores_[current].chooser;
    stepCore_ = spare;
    stepVariant_ = variant;
    // Down because the link does not carry this one: it reads no further
    // ahead, so the lower one gets the link, and plays what it holds.
    steppingDown_ = variant < chooser.current();
    stepAskedAt_ = settings_.clock();
    if (!steppingDown_) {
        // Filling, it takes the line from the stream as a probe does: what the stream gets
        // meanwhile is no drop, only a stall is.
        chooser.probeStarted(stepAskedAt_);
        return;
    }
    if (stepDownWay().letsGoAtOnce(lastBufferedSeconds_, chooser.shareCarried()))
        holdForStep();
    else
        rack_.at(current).session->setReadAheadSeconds(0);
}

void MultiRateChannel::holdForStep() {
    const int current = rack_.current();
    const StepDown& way = stepDownWay();
    holdingForStep_ = true;
    way.letGo(*rack_.at(current).session, cores_[current].relay.get());
    if (way.playsOnWhenLetGo()) return;
    playback_.starvedChanged(true);
    host_.publish();
}

void MultiRateChannel::probeNextVariant() {
    Core& core = cores_[rack_.current()];
    const int next = core.chooser->current() + 1;
    core.chooser->probeStarted(settings_.clock());
    probe_ =
        std::make_unique<LinkProbe>(*network_, core.variants[next].uri, VariantChooser::kUpMargin,
                                    core.variants[next].bandwidth, probedSegment_);
    connect(probe_.get(), &LinkProbe::finished, this,
            [this](qint64 bitsPerSecond, bool inTime) { probed(bitsPerSecond, inTime); });
    probe_->start();
}

void MultiRateChannel::probed(qint64 bitsPerSecond, bool inTime) {
    // Its own signal: it goes once this has returned.
    std::unique_ptr<LinkProbe> probe = std::move(probe_);
    requests_.requestsMade(probe->requests());
    if (!probe->segment().isEmpty()) probedSegment_ = probe->segment();
    probe.release()->deleteLater();
    VariantChooser* chooser = cores_[rack_.current()].chooser.get();
    if (!chooser || stepCore_ >= 0) return;
    const int step = chooser->probed(inTime, bitsPerSecond, settings_.clock());
    noteLink(chooser->linkEstimate());
    if (logging())
        qInfo("media: probe of variant %d: %lld kbit/s, %s", chooser->current() + 1,
              bitsPerSecond / 1000, inTime ? "in time" : "too slow");
    if (step >= 0 && playback_.showsPicture()) stepUpWithANewSegment(step);
}

void MultiRateChannel::stepUpWithANewSegment(int variant) {
    // The step opens the variant three segments back. Opened late in a segment's time, the
    // oldest of them could leave the playlist before it came whole over a busy line, and
    // FFmpeg skipped the one after it: the picture stood still for a segment's duration.
    const Core& core = cores_[rack_.current()];
    probe_ =
        std::make_unique<LinkProbe>(*network_, core.variants[variant].uri,
                                    VariantChooser::kUpMargin, core.variants[variant].bandwidth);
    const auto step = [this, variant] {
        // Its own signal: it goes once this has returned.
        std::unique_ptr<LinkProbe> watch = std::move(probe_);
        requests_.requestsMade(watch->requests());
        watch.release()->deleteLater();
        const Core& now = cores_[rack_.current()];
        if (now.chooser && now.chooser->current() + 1 == variant && stepCore_ < 0 &&
            playback_.showsPicture())
            stepToVariant(variant);
    };
    connect(probe_.get(), &LinkProbe::newSegmentListed, this, step);
    connect(probe_.get(), &LinkProbe::finished, this, step);
    probe_->watchForNewSegment();
}

void MultiRateChannel::finishVariantStep() {
    const int old = rack_.current(), next = stepCore_;
    stepCore_ = -1;
    probe_.reset();
    holdingForStep_ = false;
    if (logging())
        qInfo("media: variant %d shows, %lld ms after it was asked for", stepVariant_,
              settings_.clock() - stepAskedAt_);
    Core& from = cores_[old];
    Core& to = cores_[next];
    to.variants = from.variants;
    to.chooser = std::move(from.chooser);
    to.chooser->stepped(stepVariant_, settings_.clock());
    if (to.relay) to.relay->take();  // what came in while it filled
    rack_.makeCurrent(next);
    host_.showLayer(next);
    const RackedEngine& engine = rack_.at(next);
    engine.session->setMuted(host_.muted());
    playback_.engineChanged(engine.paused);
    playback_.channelKeptPlaying(engine.activeEntry, engine.paused, engine.hasVideo);
    starvedSamples_ = 0;
    rack_.stopAfterTheSwitch(old);
    host_.publish();
}

void MultiRateChannel::giveUpStepUp() {
    if (logging())
        qInfo("media: variant %d given up: not %.1f s buffered in %lld ms", stepVariant_,
              kStepUpBufferSeconds, kStepUpGiveUpMs);
    cancelVariantStep();
    if (VariantChooser* chooser = cores_[rack_.current()].chooser.get())
        chooser->probed(false, 0, settings_.clock());
}

void MultiRateChannel::stepFailed() {
    const bool letGo = holdingForStep_;
    const int variant = stepVariant_;
    cancelVariantStep();
    // The stream playing was let go of: the lower bit rate opens in its place.
    const int current = rack_.current();
    if (letGo && cores_[current].chooser) {
        cores_[current].chooser->stepped(variant, settings_.clock());
        openVariant(current, variant);
    }
}

void MultiRateChannel::cancelVariantStep() {
    probe_.reset();
    if (stepCore_ < 0) return;
    const int core = stepCore_;
    stepCore_ = -1;
    rack_.stop(core);
    if (MediaEngine* session = rack_.session())
        session->setReadAheadSeconds(kPlaylistReadAheadSeconds);
    if (holdingForStep_) {
        holdingForStep_ = false;
        playback_.starvedChanged(false);
        // Let go of for the step, its stream is not taken up again (nor kept by a channel
        // switch): it is opened anew or stopped. Reopened, the relay closed the downloads it
        // had cut, and FFmpeg read each of them again from the start of its segment.
        rack_.at(rack_.current()).slot.showsFrames = false;
    }
}
