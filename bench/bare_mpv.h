#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct mpv_handle;

// The peer of the switch benchmarks: libmpv itself, with the options it is given and nothing of
// the program's (a null audio output where the machine has no sound device).
class BareMpv {
public:
    using Options = QList<QPair<QByteArray, QByteArray>>;

    explicit BareMpv(const Options& options);
    ~BareMpv();
    BareMpv(const BareMpv&) = delete;
    BareMpv& operator=(const BareMpv&) = delete;
    bool ok() const { return mpv_ != nullptr; }

    // loadfile and wait for the new file's first frame (the engine's own event); the time it
    // took in milliseconds.
    std::optional<double> switchTo(const QString& url);
    // loadfile without waiting: the caller watches the screen.
    bool load(const QString& url);
    // Drops the events that piled up.
    void drainEvents();

private:
    mpv_handle* mpv_;
};

// The low-latency set for live streams that libmpv users reach for.
BareMpv::Options lowLatencyOptions();
