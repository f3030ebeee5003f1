// Channel switching: the time from asking for another channel until its first
// frame is shown, switching back and forth between a local live HLS channel and
// a local live MPEG-TS-over-HTTP channel. Measured through the program's player
// object and through a bare libmpv with its default options, in the same run
// against the same station, and printed side by side.
//
//   build/bench/bench_channel_switch [switches]   (default 20)
#include <mpv/client.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <optional>
#include <vector>

#include "fixtures/live_station.h"
#include "platform/media/media_player.h"

namespace {

constexpr int kPlaying = 3;
constexpr int kFrameTimeoutMs = 20000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One switch through the player object: setURL until playState 3.
std::optional<double> switchPlayer(MediaPlayer& player, const QString& url) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection =
        QObject::connect(&player, &MediaPlayer::playStateChanged, &loop, [&](int state) {
            if (state == kPlaying) loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    player.setURL(url);
    timeout.start(kFrameTimeoutMs);
    if (player.playState() != kPlaying) loop.exec();
    QObject::disconnect(connection);
    if (player.playState() != kPlaying) return std::nullopt;
    return clock.nsecsElapsed() / 1e6;
}

// The peer: libmpv as it comes, only told not to open a window.
class BareMpv {
public:
    BareMpv() : mpv_(mpv_create()) {
        if (!mpv_) return;
        mpv_set_option_string(mpv_, "vo", "null");
        if (mpv_initialize(mpv_) < 0) {
            mpv_terminate_destroy(mpv_);
            mpv_ = nullptr;
        }
    }
    ~BareMpv() {
        if (mpv_) mpv_terminate_destroy(mpv_);
    }
    bool ok() const { return mpv_ != nullptr; }

    // loadfile until the new file's playback starts (its first frame).
    std::optional<double> switchTo(const QString& url) {
        const QByteArray utf8 = url.toUtf8();
        const char* args[] = {"loadfile", utf8.constData(), "replace", nullptr};
        QElapsedTimer clock;
        clock.start();
        mpv_node result;
        if (mpv_command_ret(mpv_, args, &result) < 0) return std::nullopt;
        int64_t entry = -1;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i)
                if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0)
                    entry = result.u.list->values[i].u.int64;
        }
        mpv_free_node_contents(&result);
        bool current = false;
        while (clock.elapsed() < kFrameTimeoutMs) {
            const mpv_event* event = mpv_wait_event(mpv_, 1.0);
            if (event->event_id == MPV_EVENT_START_FILE)
                current =
                    static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id == entry;
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && current)
                return clock.nsecsElapsed() / 1e6;
        }
        return std::nullopt;
    }

private:
    mpv_handle* mpv_;
};

struct Run {
    std::vector<double> times;
    std::vector<double> byTarget[2];  // switches onto urls[0] and onto urls[1]
    int failures = 0;
};

template <typename SwitchTo>
Run measure(int switches, const QString urls[2], SwitchTo switchTo) {
    Run run;
    // The first channel is opened once before timing: a switch always leaves
    // a channel that plays.
    if (!switchTo(urls[0])) ++run.failures;
    for (int i = 1; i <= switches; ++i) {
        if (const auto ms = switchTo(urls[i % 2])) {
            run.times.push_back(*ms);
            run.byTarget[i % 2].push_back(*ms);
        } else
            ++run.failures;
    }
    return run;
}

double medianOf(const std::vector<double>& values) { return values.empty() ? 0.0 : median(values); }

// The first frame of a live stream waits for its next key frame, so a switch
// takes anywhere between the teardown and a whole key-frame interval more; the
// two targets are shown apart because they join their streams differently.
void print(const char* who, const Run& run) {
    std::printf(
        "%-30s median %7.1f ms   min %7.1f ms   max %7.1f ms   onto HLS %7.1f ms   "
        "onto TS %7.1f ms   (%zu switches, %d failed)\n",
        who, medianOf(run.times),
        run.times.empty() ? 0.0 : *std::min_element(run.times.begin(), run.times.end()),
        run.times.empty() ? 0.0 : *std::max_element(run.times.begin(), run.times.end()),
        medianOf(run.byTarget[0]), medianOf(run.byTarget[1]), run.times.size(), run.failures);
}

}  // namespace

int main(int argc, char** argv) {
    // No window needed: the player decodes with vo=null there, as does the peer.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int switches = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;

    LiveStation station;
    if (!station.ok()) {
        std::fprintf(stderr, "bench: the station did not start: %s\n",
                     qPrintable(station.errorString()));
        return 1;
    }
    const QString urls[2] = {station.hlsUrl(0), station.tsUrl(0)};
    std::printf("switching %d times between %s and %s\n", switches, qPrintable(urls[0]),
                qPrintable(urls[1]));

    Run ours;
    {
        MediaPlayer player({{"autoStart", "-1"}, {"uiMode", "none"}});
        player.resize(420, 420);
        ours =
            measure(switches, urls, [&](const QString& url) { return switchPlayer(player, url); });
    }
    Run peer;
    {
        BareMpv bare;
        if (!bare.ok()) {
            std::fprintf(stderr, "bench: libmpv could not be started\n");
            return 1;
        }
        peer = measure(switches, urls, [&](const QString& url) { return bare.switchTo(url); });
    }

    print("player object (quorvane)", ours);
    print("bare libmpv, default options", peer);
    if (!ours.times.empty() && !peer.times.empty())
        std::printf("ratio (bare / player object): %.2f\n",
                    median(peer.times) / median(ours.times));
    return ours.failures || peer.failures ? 2 : 0;
}
