// Channels whose playlists would make the engine hammer a server, played by the player against
// a real HTTP server on 127.0.0.1 that counts what it is asked: the player gives them up within
// its request budget. A real live channel plays on within it.
#include "platform/media/channel/request_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "fixtures/http_test_server.h"
#include "fixtures/live_station.h"
#include "player_test_support.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
    PlayerUnderTest t;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    t.player->setURL(server.url(c.path));
    ASSERT_TRUE(t.waitForSettledFailure(12000))
        << server.requestCount(c.path) << " requests, " << t.player->statusText().toStdString();
    const qint64 givenUpMs = clock.elapsed();
    EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
    // Once given up, the engine asks nothing more, and the player opens nothing again.
    QTest::qWait(500);
    const int requestsThen = server.requestCount(c.path);
    QTest::qWait(3000);
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_EQ(server.requestCount(c.path), requestsThen);
    EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
    EXPECT_LE(server.requestCount(c.path), 100) << "requests to the server";
    // Without the budget the self-naming playlist made over 14 000 requests
    // and took over 4 CPU seconds in 12 s; the refused segments, seconds.
    EXPECT_LT(cpu, 2.0);
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
    std::cout << "[ info ] " << c.name << ": given up after " << givenUpMs << " ms, "
              << server.requestCount(c.path) << " playlist requests, CPU " << cpu << " s over "
              << clock.elapsed() << " ms\n";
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
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    PlayerUnderTest t;
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    const double startedAt = t.player->engineProperty("time-pos").toDouble();
    QTest::qWait(8000);
    EXPECT_EQ(t.player->playState(), PlayState::Playing) << t.player->statusText().toStdString();
    EXPECT_GT(t.player->engineProperty("time-pos").toDouble(), startedAt + 5) << "it played on";
}

// Through a relay of the program's own, FFmpeg connects twice for each request (once asked for
// the relay's secret): the relay counts those requests itself, and FFmpeg's lines for them are
// not counted again. Every other connection still is.
TEST(RequestBudget, CountsARelayedRequestOnce) {
    RequestBudget budget(RequestBudget::Limits{4, 4, 10000}, nullptr);
    int exceeded = 0;
    QObject::connect(&budget, &RequestBudget::exceeded, [&] { ++exceeded; });
    budget.relayOpened(41000);
    budget.channelOpened();
    auto line = [&](const char* text) { budget.logLine("debug", "ffmpeg", text); };
    for (int i = 0; i < 10; ++i) line("tcp: Starting connection attempt to 127.0.0.1 port 41000\n");
    EXPECT_EQ(budget.requests(), 0);
    line("tcp: Starting connection attempt to 127.0.0.1 port 410001\n");
    line("tcp: Starting connection attempt to 10.0.0.1 port 41000\n");
    budget.requestsMade(2);
    EXPECT_EQ(budget.requests(), 4);
    EXPECT_EQ(exceeded, 0);
    budget.relayClosed(41000);
    line("tcp: Starting connection attempt to 127.0.0.1 port 41000\n");
    EXPECT_EQ(budget.requests(), 5);
    EXPECT_EQ(exceeded, 1);
}

// A channel that dropped is opened again until it plays: each reopening asks once whether its
// server is back, and a connection no server took costs nothing (the healing time bounds
// those); what the reopenings ask of a server beyond that counts, all of them together, against
// the opening budget. Once it plays again, only the window counts.
TEST(RequestBudget, ReopeningsShareTheOpeningBudget) {
    const RequestBudget::Limits limits{4, 100, 10000};
    RequestBudget budget(limits, nullptr);
    int exceeded = 0;
    QObject::connect(&budget, &RequestBudget::exceeded, [&] { ++exceeded; });
    auto line = [](RequestBudget& b, const char* text) { b.logLine("debug", "ffmpeg", text); };
    auto refused = [&](RequestBudget& b) {
        line(b, "tcp: Starting connection attempt to 10.0.0.1 port 80\n");
        line(b, "tcp: Connection attempt to 10.0.0.1 port 80 failed: Connection refused\n");
    };
    auto answered = [&](RequestBudget& b) {
        line(b, "tcp: Starting connection attempt to 10.0.0.1 port 80\n");
        line(b, "tcp: Successfully connected to 10.0.0.1 port 80\n");
    };
    budget.channelOpened();
    budget.pictureShown();
    budget.channelDropped();
    for (int i = 0; i < 100; ++i) {
        budget.reopened();
        refused(budget);
        refused(budget);  // a name with two addresses
    }
    for (int i = 0; i < 100; ++i) {
        budget.reopened();
        answered(budget);
    }
    EXPECT_EQ(budget.requests(), 0);
    budget.reopened();
    answered(budget);
    answered(budget);
    budget.requestsMade(1);  // the program's own read of its playlist
    budget.reopened();
    answered(budget);
    answered(budget);
    answered(budget);
    EXPECT_EQ(budget.requests(), 4);
    EXPECT_EQ(exceeded, 0);
    answered(budget);
    EXPECT_EQ(exceeded, 1);

    RequestBudget healed(limits, nullptr);
    QObject::connect(&healed, &RequestBudget::exceeded, [&] { ++exceeded; });
    healed.channelOpened();
    healed.pictureShown();
    healed.channelDropped();
    healed.reopened();
    answered(healed);
    healed.pictureShown();
    for (int i = 0; i < 50; ++i) answered(healed);
    EXPECT_EQ(healed.requests(), 50);
    EXPECT_EQ(exceeded, 1);
}

}  // namespace
