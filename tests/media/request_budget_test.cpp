// Channels whose playlists would make the engine hammer a server: a libmpv
// core set up with the player's own options, its requests counted from
// FFmpeg's log and given up on by a RequestBudget as the player does, and a
// real HTTP server on 127.0.0.1 that counts what it is asked. The log is
// heard at FFmpeg's verbose level by the first core of this program (see
// requests_test_main.cpp), as the player's log must hear it.
#include "platform/media/request_budget.h"

#include <gtest/gtest.h>
#include <mpv/client.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "fixtures/http_test_server.h"
#include "fixtures/live_station.h"
#include "platform/media/engine_options.h"
#include "requests_log_tap.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One libmpv core with the player's options, its events drained on this
// thread, under a request budget: over it, the channel is stopped.
class BudgetedCore : public QObject {
public:
    explicit BudgetedCore(const RequestBudget::Limits& limits = {}) : budget(limits, nullptr) {
        mpv = mpv_create();
        EngineSurroundings surroundings;
        surroundings.audioOutput = "null";
        surroundings.systemCaFile = QFileInfo::exists(QString::fromLatin1(kSystemCaFile));
        for (const EngineOption& option : engineOptions(surroundings))
            mpv_set_option_string(mpv, option.name, option.value.constData());
        mpv_initialize(mpv);
        QObject::connect(&logTap(), &RequestsLogTap::line, &budget, &RequestBudget::logLine);
        QObject::connect(&budget, &RequestBudget::exceeded, this, [this] {
            ++exceeded;
            const char* stop[] = {"stop", nullptr};
            mpv_command_async(mpv, 0, stop);
            budget.channelClosed();
        });
        drain.setInterval(10);
        QObject::connect(&drain, &QTimer::timeout, this, [this] { drainEvents(); });
        drain.start();
    }
    ~BudgetedCore() override { mpv_terminate_destroy(mpv); }

    void open(const QString& url) {
        const QByteArray utf8 = url.toUtf8();
        const char* load[] = {"loadfile", utf8.constData(), nullptr};
        budget.channelOpened();
        mpv_command_async(mpv, 0, load);
    }

    double timePos() const {
        double seconds = -1;
        mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds);
        return seconds;
    }

    mpv_handle* mpv = nullptr;
    RequestBudget budget;
    int exceeded = 0;
    bool pictureShown = false;
    bool ended = false;

private:
    void drainEvents() {
        for (;;) {
            mpv_event* event = mpv_wait_event(mpv, 0);
            if (event->event_id == MPV_EVENT_NONE) return;
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && !pictureShown) {
                pictureShown = true;
                budget.pictureShown();
            }
            if (event->event_id == MPV_EVENT_END_FILE) ended = true;
        }
    }

    QTimer drain;
};

// An HLS playlist that names itself as its only variant, and a media
// playlist of 100 000 segments on a port where nothing listens: each makes
// FFmpeg ask again and again. The open is given up within its budget; the
// server sees a bounded number of requests and the engine goes idle.
struct HammerCase {
    const char* name;
    const char* path;
    QByteArray (*playlist)();
};

void PrintTo(const HammerCase& c, std::ostream* out) { *out << c.name; }

QByteArray selfNamingPlaylist() {
    return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nself.m3u8\n";
}

QByteArray manyRefusedSegments() {
    QByteArray playlist =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    const QByteArray refused = HttpTestServer::refusedUrl("/segment").toUtf8();
    for (int i = 0; i < 100000; ++i)
        playlist += "#EXTINF:2.0,\n" + refused + QByteArray::number(i) + ".ts\n";
    return playlist + "#EXT-X-ENDLIST\n";
}

class Hammering : public ::testing::TestWithParam<HammerCase> {};

TEST_P(Hammering, IsGivenUpWithinTheBudget) {
    const HammerCase& c = GetParam();
    HttpTestServer server;
    server.respond(c.path, 200, {{"Content-Type", "application/vnd.apple.mpegurl"}}, c.playlist());
    BudgetedCore core;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    core.open(server.url(c.path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.exceeded > 0; }, 12000))
        << server.requestCount(c.path) << " requests, " << core.budget.requests() << " counted";
    const qint64 givenUpMs = clock.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.ended; }, 5000)) << "the open was stopped";
    // Once given up, the engine asks nothing more.
    const int requestsThen = server.requestCount(c.path);
    QTest::qWait(2000);
    const double cpu = cpuSeconds() - cpuBefore;

    EXPECT_EQ(core.exceeded, 1);
    EXPECT_FALSE(core.pictureShown);
    EXPECT_EQ(server.requestCount(c.path), requestsThen);
    EXPECT_LE(server.requestCount(c.path), 100) << "requests to the server";
    EXPECT_LE(core.budget.requests(), 100) << "connections started";
    // Without the budget the self-naming playlist made over 14 000 requests
    // and took over 4 CPU seconds in 12 s; the refused segments, seconds.
    EXPECT_LT(cpu, 2.0);
    std::cout << "[ info ] " << c.name << ": given up after " << givenUpMs << " ms, "
              << server.requestCount(c.path) << " playlist requests and " << core.budget.requests()
              << " connections counted, CPU " << cpu << " s over " << clock.elapsed() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Playlists, Hammering,
                         ::testing::Values(HammerCase{"SelfNamingVariant", "/self.m3u8",
                                                      selfNamingPlaylist},
                                           HammerCase{"HundredThousandRefusedSegments",
                                                      "/many.m3u8", manyRefusedSegments}),
                         [](const auto& info) { return std::string(info.param.name); });

// A real live HLS channel stays well within its budget: it opens with a few
// requests and plays on, its requests counted (one connection each) but
// never given up.
TEST(RequestBudget, LiveChannelPlaysOnWithinIt) {
    LiveStation::Options options;
    options.hlsChannels = 1;
    options.tsChannels = 0;
    options.catalogue = false;
    LiveStation station(options);
    ASSERT_TRUE(station.ok()) << station.errorString().toStdString();
    BudgetedCore core;
    core.open(station.hlsUrl(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.pictureShown; }, 20000));
    const int toOpen = core.budget.requests();
    const double startedAt = core.timePos();
    QTest::qWait(8000);
    EXPECT_EQ(core.exceeded, 0);
    EXPECT_FALSE(core.ended);
    EXPECT_GT(core.timePos(), startedAt + 5) << "it played on";
    EXPECT_GE(toOpen, 2) << "each request is seen";
    EXPECT_GT(core.budget.requests(), toOpen + 5) << "playing, it asks for segments";
    std::cout << "[ info ] live HLS: " << toOpen << " requests to open, "
              << core.budget.requests() - toOpen << " in 8 s of playing\n";
}

}  // namespace
