/*
 * Drives a libmpv core directly and times how long it takes to show a newly loaded file. The
 * constructor leaves a null handle when creation or initialization fails, so callers check ok()
 * before loading anything. Both loading calls first empty the event queue, and switchTo then
 * blocks its thread reading that queue until the new file plays.
 */
#include "bare_mpv.h"

#include <mpv/client.h>

#include <QElapsedTimer>

#include "platform/media/engine/audio_output.h"

namespace {

constexpr int kFrameTimeoutMs = 20000;

}  // namespace

BareMpv::BareMpv(const Options& options) : mpv_(mpv_create()) {
    if (!mpv_) return;
    for (const auto& [name, value] : options)
        mpv_set_option_string(mpv_, name.constData(), value.constData());
    // Set after the caller's options, so it overrides an "ao" among them, and before
    // mpv_initialize, so the core starts with it.
    if (audioOutputForThisMachine() == QLatin1String("null"))
        mpv_set_option_string(mpv_, "ao", "null");
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
    }
}

BareMpv::~BareMpv() {
    if (mpv_) mpv_terminate_destroy(mpv_);
}

void BareMpv::drainEvents() {
    while (mpv_ && mpv_wait_event(mpv_, 0)->event_id != MPV_EVENT_NONE) {
    }
}

bool BareMpv::load(const QString& url) {
    drainEvents();
    const QByteArray utf8 = url.toUtf8();
    const char* args[] = {"loadfile", utf8.constData(), "replace", nullptr};
    // True means only that the command was queued; a file that fails to open shows up later, as
    // events.
    return mpv_command_async(mpv_, 0, args) >= 0;
}

std::optional<double> BareMpv::switchTo(const QString& url) {
    // Events of the previous file that arrived during the other side's turn.
    drainEvents();
    const QByteArray utf8 = url.toUtf8();
    const char* args[] = {"loadfile", utf8.constData(), "replace", nullptr};
    QElapsedTimer clock;
    clock.start();
    mpv_node result;
    if (mpv_command_ret(mpv_, args, &result) < 0) return std::nullopt;
    // The id ties events to this load: a playback restart counts only after a start-file event
    // carrying the same id, so a late one from the previous file cannot end the timing.
    int64_t entry = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i)
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0)
                entry = result.u.list->values[i].u.int64;
    }
    mpv_free_node_contents(&result);
    bool current = false;
    // The limit is checked between waits of up to a second, so giving up can take about 21 s.
    while (clock.elapsed() < kFrameTimeoutMs) {
        const mpv_event* event = mpv_wait_event(mpv_, 1.0);
        if (event->event_id == MPV_EVENT_START_FILE)
            current = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id == entry;
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && current)
            return clock.nsecsElapsed() / 1e6;
    }
    return std::nullopt;
}

BareMpv::Options lowLatencyOptions() {
    return {{"profile", "low-latency"},
            {"demuxer-lavf-o", "fflags=+nobuffer,fpsprobesize=0"},
            {"demuxer-lavf-probesize", "32"},
            {"initial-audio-sync", "no"},
            {"cache", "no"}};
}
