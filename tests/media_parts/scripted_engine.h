#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "platform/media/engine/media_engine.h"

// An engine whose events the test sends, standing in for a libmpv core where
// the path under test needs the engine to do something on demand. It keeps
// what it was asked to do, in order, as text ("load <url>", "stop", "mute 1",
// "pause 1", "read-ahead 0", ...).
class ScriptedEngine : public MediaEngine {
    Q_OBJECT
public:
    struct Load {
        QString url;
        bool paused = false;
        Opening how;
        quint64 request = 0;
    };

    explicit ScriptedEngine(bool valid = true) : valid_(valid) {}

    bool isValid() const override { return valid_; }
    void end() override;
    quint64 load(const QString& url, bool paused, const Opening& how) override;
    void setReadAheadSeconds(double seconds) override;
    void stop() override;
    void setPaused(bool paused) override;
    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    void setPictureFit(bool) override {}
    QString propertyText(const QString& name) const override { return properties.value(name); }
    quint64 readProperty(const QString& name) override;

    // The last load's stream: accepted as a playlist entry of its own, and
    // then started, opened and playing, as libmpv reports a live channel.
    void accept();
    void plays();
    // The last accepted stream ends.
    void ends(EndReason reason);

    QStringList calls;
    QList<qint64> callTimes;        // by `clock`, one for each call
    std::function<qint64()> clock;  // the test's, where it has one
    QList<Load> loads;
    QHash<QString, QString> properties;
    bool muted = false;
    // What each reading of demuxer-cache-state answers (none while empty), and
    // what happens as it is read (the test's clock moves on).
    QVariantMap reading;
    std::function<void()> onReading;

private:
    void note(const QString& call);

    bool valid_;
    qint64 entry_ = 0;
};

// Makes scripted engines for a player or a rack and keeps them at hand, in
// the order they were made.
struct ScriptedEngines {
    std::function<std::unique_ptr<MediaEngine>()> factory();
    ScriptedEngine* at(int made) const { return made < int(made_.size()) ? made_[made] : nullptr; }
    int count() const { return int(made_.size()); }
    // The next engines made cannot start (as libmpv when it refuses).
    bool failing = false;
    std::function<qint64()> clock;  // given to each engine made

private:
    std::vector<ScriptedEngine*> made_;
};
