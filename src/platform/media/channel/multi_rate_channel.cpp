#include "platform/media/channel/multi_rate_channel.h"

#include <QHash>
#include <QNetworkAccessManager>

#include "platform/media/channel/link_probe.h"
#include "platform/media/channel/link_relay.h"
#include "platform/media/channel/playlist_fetch.h"
#include "platform/media/channel/request_budget.h"
#include "platform/media/channel/step_down.h"
#include "platform/media/channel/variant_chooser.h"
#include "platform/media/engine/stream_url_policy.h"
#include "platform/media/state/playback_state.h"
#include "platform/media/rack/engine_rack.h"

namespace {

// The picture has stood still waiting for data this many readings before the
// viewer is told.
constexpr int kStarvedSamples = 6;

// What the link carried for each channel with several bit rates (bit/s), by
// its address: where it starts the next time.
QHash<QString, qint64>& linkShownBefore() {
    static QHash<QString, qint64> shown;
    return shown;
}

}  // namespace

MultiRateChannel::MultiRateChannel(EngineRack& rack, PlaybackState& playback,
                                   RequestBudget& requests, ChannelHost& host, Settings settings,
                                   QObject* parent)
    : QObject(parent),
      rack_(rack),
      playback_(playback),
      requests_(requests),
      host_(host),
      settings_(std::move(settings)) {
    connect(&rack_, &EngineRack::engineMade, this, [this](int index) { wire(index); });
    connect(&rack_, &EngineRack::engineStopped, this, [this](int index) { dropRelay(index); });
    connect(&rack_, &EngineRack::framesShown, this, [this](int index) {
        if (index == stepCore_ && steppingDown_) finishVariantStep();
    });
    connect(&rack_, &EngineRack::streamEnded, this,
            [this](int index, bool last) { streamEnded(index, last); });
}

MultiRateChannel::~MultiRateChannel() = default;

void MultiRateChannel::wire(int index) {
    MediaEngine* engine = rack_.at(index).session.get();
    connect(engine, &MediaEngine::propertyRead, this,
            [this, index](quint64 request, const QVariant& value) {
                Core& core = cores_[index];
                if (request == 0 || request != core.sampleRequest) return;
                core.sampleRequest = 0;
                if (value.typeId() == QMetaType::QVariantMap)
                    linkSampled(index, linkSampleOf(value.toMap()));
            });
}

void MultiRateChannel::streamEnded(int index, bool last) {
    Core& core = cores_[index];
    if (core.leavingRelay) {
        requests_.relayClosed(core.leavingRelay->port());
        core.leavingRelay.reset();
    }
    if (last && index == stepCore_) stepFailed();
}

bool MultiRateChannel::relayed(int index) const {
    return cores_[index].relay && !rack_.at(index).opening.httpProxy.isEmpty();
}

const MediaEngine::Opening& MultiRateChannel::opening(int index) const {
    return rack_.at(index).opening;
}

quint64 MultiRateChannel::loadInto(int index, const QString& url, bool paused,
                                   MediaEngine::Opening how, bool relayed) {
    Core& core = cores_[index];
    how.httpProxy.clear();
    // The relay is there while a channel that needs it plays, and for nobody else; each
    // stream has one of its own, as the one this core held may read on until the new one
    // replaces it.
    dropRelay(index);
    if (relayed && settings_.relayLinks) {
        core.relay = std::make_unique<LinkRelay>();
        requests_.relayOpened(core.relay->port());
        core.relay->onRequest(this, [this] { requests_.requestsMade(1); });
        core.relay->allowOnly(channelAddresses(url, how));
        how.httpProxy = core.relay->proxyUrl();
    }
    const quint64 request = rack_.load(index, url, host_.address(), paused, how);
    if (!how.hlsPlaylist) {
        core.variants.clear();
        core.chooser.reset();
    }
    return request;
}

void MultiRateChannel::dropRelay(int index) {
    Core& core = cores_[index];
    if (!core.relay) return;
    // Its stream reads on until the engine has let go of it: cut off, its downloads wait
    // quietly until then. Closed under it, FFmpeg tried each of them again at once (through
    // the same relay reopened, from the start of its segment), and the channel playing showed
    // as reconnecting while it did.
    core.relay->cut();
    if (core.leavingRelay) requests_.relayClosed(core.leavingRelay->port());
    core.leavingRelay = std::move(core.relay);
}

// What a relayed stream may reach: the channel's address, the bit rates its
// master playlist offers and their sound.
QList<QUrl> MultiRateChannel::channelAddresses(const QString& url,
                                               const MediaEngine::Opening& how) const {
    QList<QUrl> addresses = {QUrl(host_.address()), QUrl(url)};
    if (!how.audioUrl.isEmpty()) addresses.append(QUrl(how.audioUrl));
    for (const Core& core : cores_)
        for (const HlsVariant& v : core.variants) {
            addresses.append(v.uri);
            if (!v.audioUri.isEmpty()) addresses.append(v.audioUri);
        }
    return addresses;
}

void MultiRateChannel::leave() {
    playlistFetch_.reset();
    cancelVariantStep();
}

bool MultiRateChannel::hidesPause() const {
    return holdingForStep_ && !stepDownWay().playsOnWhenLetGo();
}

bool MultiRateChannel::takesEnd(qint64 entry, MediaEngine::EndReason reason) {
    const int current = rack_.current();
    const RackedEngine& engine = rack_.at(current);
    // Let go of for a step down: the lower bit rate takes over.
    if (holdingForStep_ &&
        (reason == MediaEngine::EndReason::Stopped || stepDownWay().playsOnWhenLetGo()))
        return true;
    if (reason == MediaEngine::EndReason::UnknownFormat && !engine.opening.hlsPlaylist &&
        entry == engine.entry && playback_.isOpening() && !playlistFetch_) {
        readPlaylist(entry);
        return true;
    }
    // A variant that does not open while the channel opens: another one of its
    // bit rates, within the same open's time and request budget.
    VariantChooser* chooser = cores_[current].chooser.get();
    if (chooser && entry == engine.entry && playback_.isOpening() &&
        reason != MediaEngine::EndReason::Stopped) {
        const int other = chooser->failed();
        if (other >= 0) {
            openVariant(current, other);
            return true;
        }
    }
    return false;
}

void MultiRateChannel::readPlaylist(qint64 endedEntry) {
    if (!network_) network_ = new QNetworkAccessManager(this);
    heldEndEntry_ = endedEntry;
    playlistFetch_ = std::make_unique<PlaylistFetch>(*network_, QUrl(host_.address()));
    connect(playlistFetch_.get(), &PlaylistFetch::finished, this, [this] {
        // Its own signal: it goes once this has returned.
        std::unique_ptr<PlaylistFetch> fetch = std::move(playlistFetch_);
        playlistRead(*fetch);
        fetch.release()->deleteLater();
    });
    playlistFetch_->start();
}

QList<HlsVariant> MultiRateChannel::playableVariants(const HlsPlaylist& playlist,
                                                     const QUrl& finalUrl) const {
    QList<HlsVariant> variants;
    for (const HlsVariant& v : playlist.variants)
        // A master that names itself as its variant would be read by FFmpeg as a
        // master again, and again: left out.
        if (!playableStreamUrl(v.uri.toString()).isEmpty() && v.uri != finalUrl &&
            v.uri != QUrl(host_.address()))
            variants.append(v);
    return variants;
}

void MultiRateChannel::playlistRead(const PlaylistFetch& fetch) {
    requests_.requestsMade(fetch.requests());
    if (!playback_.isOpening()) return;  // over its budget, or given up meanwhile
    const QString address = host_.address();
    if (fetch.bitsPerSecond() > 0) linkShownBefore().insert(address, fetch.bitsPerSecond());
    const HlsPlaylist playlist =
        fetch.isPlaylist() ? readHlsPlaylist(fetch.body(), fetch.finalUrl()) : HlsPlaylist{};
    const int current = rack_.current();
    QString url;
    QList<HlsVariant> variants;
    std::unique_ptr<VariantChooser> chooser;
    if (playlist.kind == HlsPlaylist::Kind::Media) {
        url = address;
    } else if (playlist.kind == HlsPlaylist::Kind::Master) {
        variants = playableVariants(playlist, fetch.finalUrl());
        QList<qint64> bandwidths;
        for (const HlsVariant& v : variants) bandwidths.append(v.bandwidth);
        if (!variants.isEmpty()) {
            chooser =
                std::make_unique<VariantChooser>(bandwidths, linkShownBefore().value(address));
            url = variants[chooser->current()].uri.toString();
        }
    }
    if (url.isEmpty()) {
        // Not a playlist, or one that names nothing a channel may play: the
        // server answered (no demuxer took it), with nothing to play.
        playback_.endedWithNothingToPlay(heldEndEntry_);
        host_.publish();
        return;
    }
    if (chooser) {
        cores_[current].variants = variants;
        cores_[current].chooser = std::move(chooser);
        openVariant(current, cores_[current].chooser->current());
        return;
    }
    MediaEngine::Opening how;
    how.hlsPlaylist = true;
    const quint64 request = loadInto(current, url, host_.startsPaused(), how);
    if (request != 0)
        playback_.loadRequested(request);
    else
        playback_.loadFailed();
    host_.publish();
}

void MultiRateChannel::openVariant(int index, int variant) {
    const HlsVariant& v = cores_[index].variants[variant];
    MediaEngine::Opening how;
    how.hlsPlaylist = true;
    if (!v.audioUri.isEmpty()) how.audioUrl = playableStreamUrl(v.audioUri.toString());
    const quint64 request =
        loadInto(index, playableStreamUrl(v.uri.toString()), host_.startsPaused(), how, true);
    if (request != 0)
        playback_.loadRequested(request);
    else
        playback_.loadFailed();
    host_.publish();
}

qint64 MultiRateChannel::variantBandwidth() const {
    const Core& core = cores_[rack_.current()];
    return core.chooser ? core.variants[core.chooser->current()].bandwidth : 0;
}

void MultiRateChannel::noteLink(qint64 bitsPerSecond) {
    if (bitsPerSecond > 0) linkShownBefore().insert(host_.address(), bitsPerSecond);
}

void MultiRateChannel::sampleLinks() {
    const auto sample = [this](int index) {
        Core& core = cores_[index];
        if (core.sampleRequest != 0 || !rack_.usable(index)) return;
        core.sampleRequest =
            rack_.at(index).session->readProperty(QString::fromLatin1(kLinkSampleProperty));
    };
    if (rack_.session() && playback_.showsPicture()) sample(rack_.current());
    if (stepCore_ >= 0 && !steppingDown_ && rack_.at(stepCore_).slot.showsFrames) sample(stepCore_);
}

void MultiRateChannel::linkSampled(int index, const LinkSample& sample) {
    if (index == stepCore_ && !steppingDown_) {
        stepFilling(sample);
        return;
    }
    if (index != rack_.current()) return;
    const RackedEngine& engine = rack_.at(index);
    // libmpv does not pause for its cache here (see engine_options.cpp): a
    // starved picture simply stands still, and the viewer is told why.
    // A live channel's buffer is often nearly empty, its data taken as it
    // comes: only playback that stands still while it waits is starved.
    const bool standsStill = sample.readerSeconds == readerSeconds_;
    readerSeconds_ = sample.readerSeconds;
    const bool starvedNow = sample.underrun && standsStill && !engine.paused;
    starvedSamples_ = starvedNow ? starvedSamples_ + 1 : 0;
    const bool starved = starvedSamples_ >= kStarvedSamples;
    const bool throughRelay = relayed(index);
    const LinkRelay::Reading link =
        throughRelay ? cores_[index].relay->take() : LinkRelay::Reading{};
    if (holdingForStep_) {
        // Cut off the network, it plays on what it holds until the lower bit rate shows.
        if (!stepDownWay().playsOnWhenLetGo()) return;
        const PlaybackStatus before = playback_.status();
        playback_.starvedChanged(starved);
        if (playback_.status() != before) host_.publish();
        return;
    }
    lastBufferedSeconds_ = sample.bufferedSeconds;
    if (stepCore_ >= 0 && steppingDown_ &&
        (starved || sample.bufferedSeconds < kLetGoBufferSeconds / 4)) {
        holdForStep();
        return;
    }
    const PlaybackStatus statusBefore = playback_.status();
    playback_.starvedChanged(starved);
    if (cores_[index].chooser && !engine.paused)
        feedChooser(sample, starved, throughRelay ? link.bytes : -1, link.busyMs);
    if (playback_.status() != statusBefore) host_.publish();
}
