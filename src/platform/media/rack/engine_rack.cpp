#include "platform/media/rack/engine_rack.h"

#include <array>

namespace {
constexpr int kStopsPutOffMs = 1500;
}  // namespace

EngineRack::EngineRack(Factory make, int keepSeconds, QObject* parent)
    : QObject(parent), make_(std::move(make)), keepSeconds_(keepSeconds) {
    keepTimer_.setSingleShot(true);
    stopsPutOff_.setSingleShot(true);
    stopsPutOff_.setInterval(kStopsPutOffMs);
    connect(&stopsPutOff_, &QTimer::timeout, this, [this] { stopWhatWasPutOff(); });
    // The channel left has not been taken back in time: it goes.
    connect(&keepTimer_, &QTimer::timeout, this, [this] {
        if (kept_ >= 0) stop(kept_);
        kept_ = -1;
    });
}

EngineRack::~EngineRack() { endAll(); }

void EngineRack::endAll() {
    for (RackedEngine& engine : engines_) engine.session.reset();
}

bool EngineRack::usable(int index) const {
    return engines_[index].session && engines_[index].session->isValid();
}

bool EngineRack::make(int index) {
    RackedEngine& engine = engines_[index];
    engine.session = make_();
    if (!engine.session || !engine.session->isValid()) {
        engine.session.reset();
        return false;
    }
    engine.slot.exists = true;
    emit engineMade(index);
    connectFacts(index);
    return true;
}

void EngineRack::connectFacts(int index) {
    RackedEngine* engine = &engines_[index];
    MediaEngine* s = engine->session.get();
    connect(s, &MediaEngine::loadAccepted, this, [engine](quint64 request, qint64 entry) {
        if (request == engine->request) engine->entry = entry;
    });
    connect(s, &MediaEngine::fileStarted, this,
            [engine](qint64 entry) { engine->activeEntry = entry; });
    connect(s, &MediaEngine::tracksKnown, this, [engine](bool video) {
        if (engine->activeEntry == engine->entry) engine->hasVideo = video;
    });
    connect(s, &MediaEngine::playbackRestarted, this, [this, index, engine] {
        if (engine->slot.holdsStream && engine->activeEntry == engine->entry)
            engine->slot.showsFrames = true;
        if (engine->slot.showsFrames) emit framesShown(index);
    });
    connect(s, &MediaEngine::fileEnded, this, [this, index, engine](qint64 entry) {
        emit streamEnded(index, entry == engine->entry);
        if (entry != engine->entry) return;
        engine->slot.showsFrames = false;
        // A channel that ended on its own can only be opened anew.
        if (index != current_) {
            engine->slot.holdsStream = false;
            if (index == kept_) kept_ = -1;
        }
    });
    connect(s, &MediaEngine::pauseChanged, this, [engine](bool on) { engine->paused = on; });
}

bool EngineRack::haveEngine() {
    RackedEngine& first = engines_[0];
    if (!first.slot.exists) {
        // The first core is made for the first channel asked for: a player
        // that has played nothing yet keeps no core (some 20 MiB, and its
        // threads), nor its video output.
        first.slot.exists = true;
        if (!make(0)) emit engineMissing();
    }
    return usable(current_);
}

void EngineRack::forgetKept(int index) {
    if (index != kept_) return;
    kept_ = -1;
    keepTimer_.stop();
}

void EngineRack::stop(int index) {
    RackedEngine& engine = engines_[index];
    if (engine.session) engine.session->stop();
    emit engineStopped(index);
    engine.stopping = false;
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    forgetKept(index);
}

void EngineRack::stopAfterTheSwitch(int index) {
    // The still picture libmpv sets up when it goes idle costs as much: the
    // core counts as free meanwhile.
    RackedEngine& engine = engines_[index];
    if (!engine.session) return;
    engine.session->setPaused(true);
    engine.session->setMuted(true);
    engine.stopping = true;
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    forgetKept(index);
    stopsPutOff_.start();
}

void EngineRack::stopWhatWasPutOff() {
    stopsPutOff_.stop();
    for (int i = 0; i < kEngineSlots; ++i)
        if (engines_[i].stopping) stop(i);
}

EngineRack::Switch EngineRack::switchTo(const QString& address) {
    std::array<EngineSlot, kEngineSlots> cores;
    for (int i = 0; i < kEngineSlots; ++i) {
        cores[i] = engines_[i].slot;
        // A core that ended with its window takes no channel.
        if (engines_[i].session && !engines_[i].session->isValid())
            cores[i].exists = cores[i].holdsStream = true;
    }
    const ChannelSwitch plan = planChannelSwitch(cores, current_, kept_, address, keepSeconds_ > 0);
    if (plan.next == current_) return {};
    RackedEngine& next = engines_[plan.next];
    if (plan.make && !make(plan.next)) {
        stop(current_);
        return {};  // the one core then switches on its own
    }
    for (int index : plan.stop) stopAfterTheSwitch(index);
    // The core that takes the channel loads it over what it still holds.
    next.stopping = false;
    kept_ = plan.kept;
    if (kept_ >= 0) {
        // Hidden and silent until it is taken back or its time runs out.
        engines_[kept_].session->setMuted(true);
        keepTimer_.start(keepSeconds_ * 1000);
    } else {
        keepTimer_.stop();
    }
    current_ = plan.next;
    return {true, plan.takeBack};
}

quint64 EngineRack::load(int index, const QString& url, const QString& address, bool paused,
                         const MediaEngine::Opening& how) {
    RackedEngine& engine = engines_[index];
    const quint64 request = engine.session->load(url, paused, how);
    engine.request = request;
    engine.entry = engine.activeEntry = -1;
    engine.hasVideo = true;
    engine.slot.holdsStream = true;
    engine.slot.showsFrames = false;
    engine.slot.address = address;
    engine.opening = how;
    return request;
}

int EngineRack::spare() {
    int spare = -1;
    for (int i = 0; i < kEngineSlots && spare < 0; ++i)
        if (i != current_ && i != kept_ && !engines_[i].slot.holdsStream &&
            (!engines_[i].session || engines_[i].session->isValid()))
            spare = i;
    if (spare < 0 && kept_ >= 0) {
        spare = kept_;
        stop(spare);
    }
    if (spare < 0) return -1;
    if (!engines_[spare].session && !make(spare)) return -1;
    engines_[spare].stopping = false;
    return spare;
}

void EngineRack::makeCurrent(int index) { current_ = index; }

void EngineRack::endCore(int index) {
    RackedEngine& engine = engines_[index];
    engine.session->end();
    engine.slot.holdsStream = engine.slot.showsFrames = false;
    if (index == kept_) kept_ = -1;
}
