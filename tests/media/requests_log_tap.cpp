/*
 * Runs one idle mpv core and turns its log messages into Qt signals. The wakeup callback queues
 * drain(), which empties the core's event queue on the object's own thread and emits line() for
 * each message.
 */
#include "requests_log_tap.h"

#include <mpv/client.h>

#include <QMetaObject>
#include <clocale>

RequestsLogTap& logTap() {
    static RequestsLogTap tap;
    return tap;
}

RequestsLogTap::RequestsLogTap() {
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"terminal", "no"},
                                      {"idle", "yes"},
                                      {"vo", "null"},
                                      {"ao", "null"},
                                      {"load-scripts", "no"},
                                      {"ytdl", "no"},
                                      {"osc", "no"}})
        mpv_set_option_string(mpv_, name, value);
    mpv_initialize(mpv_);
    mpv_request_log_messages(mpv_, "debug");
    mpv_set_wakeup_callback(
        mpv_,
        [](void* self) {
            // mpv may call this from a thread of its own and forbids calls into its API here, so
            // the reading is only queued.
            QMetaObject::invokeMethod(static_cast<RequestsLogTap*>(self), "drain",
                                      Qt::QueuedConnection);
        },
        this);
}

RequestsLogTap::~RequestsLogTap() {
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
}

void RequestsLogTap::drain() {
    for (;;) {
        // Wakeups can be merged, so one drain() reads on until MPV_EVENT_NONE; the zero timeout
        // keeps it from blocking.
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) return;
        if (event->event_id != MPV_EVENT_LOG_MESSAGE) continue;
        const auto* log = static_cast<mpv_event_log_message*>(event->data);
        emit line(log->level, log->prefix, log->text);
    }
}
