/*
 * Writes down the calls made on the engine as text and sends back engine signals. A load hands out
 * a request number, accept() answers the newest load with it and a fresh entry number, and ends()
 * reports that entry. Pause changes and property readings answer by themselves, through the event
 * loop.
 */
#include "scripted_engine.h"

#include <QMetaObject>

namespace {
// Shared by all scripted engines, so no two give out the same number. Counting starts at 1, which
// leaves 0 for a refused load.
quint64 lastRequest = 0;
qint64 lastEntry = 0;
}  // namespace

void ScriptedEngine::note(const QString& call) {
    calls << call;
    callTimes << (clock ? clock() : 0);
}

void ScriptedEngine::end() {
    valid_ = false;
    note(QStringLiteral("end"));
}

quint64 ScriptedEngine::load(const QString& url, bool paused, const Opening& how) {
    if (!valid_) return 0;
    note(QStringLiteral("load ") + url);
    loads.append({url, paused, how, ++lastRequest});
    return lastRequest;
}

void ScriptedEngine::setReadAheadSeconds(double seconds) {
    note(QStringLiteral("read-ahead %1").arg(seconds));
}

void ScriptedEngine::stop() { note(QStringLiteral("stop")); }

void ScriptedEngine::setPaused(bool paused) {
    note(QStringLiteral("pause %1").arg(int(paused)));
    // As libmpv reports an observed property: later, on the event loop.
    QMetaObject::invokeMethod(
        this, [this, paused] { emit pauseChanged(paused); }, Qt::QueuedConnection);
}

void ScriptedEngine::setVolume(int volume) { note(QStringLiteral("volume %1").arg(volume)); }

void ScriptedEngine::setMuted(bool on) {
    muted = on;
    note(QStringLiteral("mute %1").arg(int(on)));
}

quint64 ScriptedEngine::readProperty(const QString&) {
    // 0 tells the caller that no propertyRead will follow.
    if (!valid_ || reading.isEmpty()) return 0;
    static quint64 lastRead = 0;
    const quint64 request = ++lastRead;
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            // Runs before `reading` is looked up, so the hook can still change this answer.
            if (onReading) onReading();
            emit propertyRead(request, reading);
        },
        Qt::QueuedConnection);
    return request;
}

void ScriptedEngine::accept() {
    entry_ = ++lastEntry;
    // Needs an earlier load, as last() must not be called on an empty list.
    emit loadAccepted(loads.last().request, entry_);
    emit fileStarted(entry_);
}

void ScriptedEngine::plays() {
    emit fileLoaded();
    emit tracksKnown(true);
    emit playbackRestarted();
    emit pictureShown();
}

void ScriptedEngine::ends(EndReason reason) { emit fileEnded(entry_, reason, -1); }

std::function<std::unique_ptr<MediaEngine>()> ScriptedEngines::factory() {
    return [this] {
        auto engine = std::make_unique<ScriptedEngine>(!failing);
        engine->clock = clock;
        // The caller owns the engine, so this pointer is good only while the caller keeps it.
        made_.push_back(engine.get());
        return std::unique_ptr<MediaEngine>(std::move(engine));
    };
}
