/*
 * A timer samples the playing engine's position and cache end, and the standstill detector judges
 * the samples in turn. A standstill leads to reopenWanted() only while the reopening counter
 * allows another one; the receiver does the reopening.
 */
#include "platform/media/broadcast/programme_follower.h"

#include "platform/media/engine/media_engine.h"

namespace {
constexpr int kLookMs = 250;
}

ProgrammeFollower::ProgrammeFollower(std::function<MediaEngine*()> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
    clock_.start();
    tick_.setInterval(kLookMs);
    connect(&tick_, &QTimer::timeout, this, &ProgrammeFollower::look);
}

void ProgrammeFollower::setWatching(bool watching) {
    // A repeated call with the same state must not clear what the detector has gathered.
    if (watching == tick_.isActive()) return;
    standstill_.reset();
    if (watching)
        tick_.start();
    else
        tick_.stop();
}

void ProgrammeFollower::channelChanged() {
    reopenings_.reset();
    standstill_.reset();
}

void ProgrammeFollower::look() {
    MediaEngine* engine = engine_();
    if (!engine) return;
    bool known = false;
    programme_change::Sample sample;
    sample.atMs = clock_.elapsed();
    sample.position = engine->propertyText(QStringLiteral("time-pos")).toDouble(&known);
    if (!known) sample.position = -1;
    sample.cacheEnd = engine->propertyText(QStringLiteral("demuxer-cache-time")).toDouble(&known);
    if (!known) sample.cacheEnd = -1;
    // Comes before seen(), so lastStillMs_ still names the previous standstill.
    reopenings_.playedSteadily(lastStillMs_, sample.atMs);
    if (!standstill_.seen(sample)) return;
    // Noted even when no reopening is allowed.
    lastStillMs_ = sample.atMs;
    if (!reopenings_.allowed(sample.atMs)) return;
    reopenings_.reopened(sample.atMs);
    emit reopenWanted();
}
