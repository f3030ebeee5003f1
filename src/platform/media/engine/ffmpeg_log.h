#pragma once

#include <QByteArray>
#include <QObject>

struct mpv_handle;
struct mpv_event_log_message;

// A log line as it may be shown: a relay's secret, which FFmpeg's request
// lines carry (Proxy-Authorization), is left out.
QByteArray withoutSecrets(const char* text);

// Makes a libmpv core as every core here is made (a C numeric locale, one
// thread heap); null when libmpv refuses.
mpv_handle* createCore();
// Asks a core for the lines of its log from `level` up. QUORVANE_MPV_LOG=<level>
// (e.g. "v") names another level and copies the lines to standard error, for
// diagnosis: true then.
bool requestCoreLog(mpv_handle* core, const char* level);
// One line of a core's log on standard error, tagged with where it came from.
void printCoreLogLine(const char* tag, const mpv_event_log_message& line);

// FFmpeg has one log for the whole process, and libmpv hands it to the first
// core that is made; once that core is gone, FFmpeg's lines go straight to
// standard error and no core hears of them (among them the network layer's
// reconnect attempts). This idle core is made before any player's and lives as
// long as the application, so FFmpeg's log always has a listener. Its lines are
// passed on to every session on the GUI thread.
class FfmpegLog : public QObject {
    Q_OBJECT
public:
    // Made on first use; needs the application object.
    static FfmpegLog* instance();
    ~FfmpegLog() override;

signals:
    void message(const QByteArray& level, const QByteArray& prefix, const QByteArray& text);
    // FFmpeg's network layer lost a connection and is trying again: its own
    // log lines are the one sign of it.
    void reconnecting();

public:
    // Hands on every line FFmpeg has logged so far (also run as lines come).
    Q_INVOKABLE void drainEvents();

private:
    explicit FfmpegLog(QObject* parent);

    mpv_handle* mpv_ = nullptr;
    bool copyToStderr_ = false;
};
