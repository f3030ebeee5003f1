/*
 * Keeps an idle libmpv core as the listener for FFmpeg's log and holds the helpers that other
 * cores share for creation, log requests and printing. libmpv's wakeup callback queues
 * drainEvents, which empties the core's event queue and emits each log line as a signal, plus
 * reconnecting for lines that tell of a lost connection. Where libmpv refuses the core, mpv_ stays
 * null and the object exists but emits nothing.
 */
#include "platform/media/engine/ffmpeg_log.h"

#include <mpv/client.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <clocale>
#include <cstdio>

#include "platform/media/engine/freed_memory.h"
#include "platform/media/engine/log_clock.h"

QByteArray withoutSecrets(const char* text) {
    QByteArray line(text);
    static const QByteArray header = "proxy-authorization:";
    // The replacement text contains the header name again, so the search resumes at at + 1; from
    // at it would find the same place forever.
    for (qsizetype at = line.toLower().indexOf(header); at >= 0;
         at = line.toLower().indexOf(header, at + 1)) {
        qsizetype end = line.indexOf('\n', at);
        if (end < 0) end = line.size();
        // A carriage return before the line feed stays outside the replaced range, so the line
        // ending survives.
        if (end > at && line[end - 1] == '\r') --end;
        line.replace(at, end - at, "Proxy-Authorization: (left out)");
    }
    // An address's password (libmpv logs the proxy address it is given).
    for (qsizetype at = line.indexOf("://"); at >= 0; at = line.indexOf("://", at + 3)) {
        qsizetype end = at + 3;
        while (end < line.size() && !QByteArray("/@\" \r\n").contains(line[end])) ++end;
        const qsizetype colon = line.indexOf(':', at + 3);
        if (end < line.size() && line[end] == '@' && colon > at && colon < end)
            line.replace(colon + 1, end - colon - 1, "(left out)");
    }
    return line;
}

namespace {

bool isReconnectMessage(const char* text) {
    const QByteArray line(text);
    return line.contains("Will reconnect at") || line.contains("retrying with new connection") ||
           line.contains("Failed to reload playlist") || line.contains("Failed to open segment");
}

}  // namespace

mpv_handle* createCore() {
    // libmpv refuses to start under a numeric locale whose decimal point is not
    // "." (zh_CN uses ","): mpv_create returns NULL.
    std::setlocale(LC_NUMERIC, "C");
    limitThreadHeaps();
    return mpv_create();
}

bool requestCoreLog(mpv_handle* core, const char* level) {
    const bool copy = qEnvironmentVariableIsSet("QUORVANE_MPV_LOG");
    const QByteArray asked = copy ? qgetenv("QUORVANE_MPV_LOG") : QByteArray(level);
    mpv_request_log_messages(core, asked.constData());
    return copy;
}

void printCoreLogLine(const char* tag, const mpv_event_log_message& line) {
    std::fprintf(stderr, "[%s %s %9.1f] %s: %s", tag, line.level, logClockMs(), line.prefix,
                 withoutSecrets(line.text).constData());
}

FfmpegLog* FfmpegLog::instance() {
    static FfmpegLog* log = new FfmpegLog(QCoreApplication::instance());
    return log;
}

FfmpegLog::FfmpegLog(QObject* parent) : QObject(parent) {
    mpv_ = createCore();
    if (!mpv_) return;
    // Set before mpv_initialize: idle keeps the core running with no file to play, and the null
    // outputs open no window or sound device.
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"terminal", "no"},
                                      {"idle", "yes"},
                                      {"vo", "null"},
                                      {"ao", "null"},
                                      {"load-scripts", "no"},
                                      {"ytdl", "no"},
                                      {"osc", "no"}})
        mpv_set_option_string(mpv_, name, value);
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    // "debug" at least: each connection a channel starts shows there
    // (RequestBudget); FFmpeg's lines of that level, a few a second, are all
    // the program asks for (see drainEvents).
    copyToStderr_ = requestCoreLog(mpv_, "debug");
    // libmpv calls this on its own threads, where its API must not be used, hence the queued call.
    mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<FfmpegLog*>(self), "drainEvents",
                                      Qt::QueuedConnection);
        },
        this);
}

FfmpegLog::~FfmpegLog() {
    if (!mpv_) return;
    // Cleared first, so that no libmpv thread calls into this object while the core ends.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
}

void FfmpegLog::drainEvents() {
    // The zero timeout makes each wait return at once. An event's data holds only until the next
    // mpv_wait_event on this core, so it is used up within its turn.
    while (mpv_) {
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        if (event->event_id != MPV_EVENT_LOG_MESSAGE) continue;
        const auto* log = static_cast<mpv_event_log_message*>(event->data);
        if (copyToStderr_) printCoreLogLine("ffmpeg", *log);
        emit message(log->level, log->prefix, log->text);
        if (isReconnectMessage(log->text)) emit reconnecting();
    }
}
