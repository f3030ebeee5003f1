// A live channel whose server goes away and comes back plays again by itself
// while it stays selected.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <memory>

#include "player_test_support.h"

namespace {

constexpr int kAwayMs = 20000;

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

struct HealCase {
    const char* name;
    QString (*url)(const LiveStation&);
};

void PrintTo(const HealCase& c, std::ostream* out) { *out << c.name; }

// A station of one HLS channel and tsChannels MPEG-TS ones, on a port it can come back to after
// it went away (0 when none was free).
LiveStation::Options stationOnAFreePort(int tsChannels) {
    LiveStation::Options options;
    options.hlsChannels = 1;
    options.tsChannels = tsChannels;
    options.catalogue = false;
    options.port = freePort();
    return options;
}

class ChannelHealing : public ::testing::TestWithParam<HealCase> {};

TEST_P(ChannelHealing, ServerGoneAndBackPlaysAgain) {
    const LiveStation::Options options = stationOnAFreePort(1);
    ASSERT_NE(options.port, 0);
    auto server = std::make_unique<LiveStation>(options);
    ASSERT_TRUE(server->ok()) << server->errorString().toStdString();
    const QString url = GetParam().url(*server);

    PlayerUnderTest t;
    t.player->setURL(url);
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    t.states.clear();

    server.reset();  // the server goes away: connections are refused now
    ASSERT_TRUE(t.waitForState(PlayState::Reconnecting, 30000))
        << "state " << t.player->playState() << ", " << t.player->statusText().toStdString();
    EXPECT_EQ(t.player->statusText(), QStringLiteral("正在重新连接…"));

    // While it is away the player keeps trying and says so; it never gives up.
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < kAwayMs) {
        QTest::qWait(200);
        ASSERT_FALSE(t.states.contains(PlayState::Ready))
            << "gave up after " << away.elapsed()
            << " ms: " << t.player->statusText().toStdString();
        ASSERT_NE(t.player->playState(), PlayState::Playing);
    }
    EXPECT_EQ(t.player->statusText(), QStringLiteral("正在重新连接…"));

    server = std::make_unique<LiveStation>(options);  // back, on the same port
    ASSERT_TRUE(server->ok()) << server->errorString().toStdString();
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(t.waitForState(PlayState::Playing, 30000))
        << "state " << t.player->playState() << ", " << t.player->statusText().toStdString();
    std::printf("playing again %lld ms after the server was ready\n",
                static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(t.player->statusText().isEmpty());
    EXPECT_EQ(t.player->URL(), url);
    const double before = t.player->engineProperty("time-pos").toDouble();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return t.player->engineProperty("time-pos").toDouble() > before + 1; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelHealing,
    ::testing::Values(HealCase{"Hls", [](const LiveStation& s) { return s.hlsUrl(0); }},
                      HealCase{"MpegTsOverHttp", [](const LiveStation& s) { return s.tsUrl(0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A channel that stays down says for how long, a minute at a time, on the links' clock (here one
// the test moves on), and counts afresh once it has played again.
TEST(ChannelHealingDown, SaysHowLongTheChannelHasBeenDown) {
    const LiveStation::Options options = stationOnAFreePort(1);
    ASSERT_NE(options.port, 0);
    auto server = std::make_unique<LiveStation>(options);
    ASSERT_TRUE(server->ok()) << server->errorString().toStdString();
    QElapsedTimer real;
    real.start();
    qint64 skipped = 0;
    MediaPlayer::Parts parts;
    parts.clock = [&] { return real.elapsed() + skipped; };
    MediaPlayer player(pageParams(), std::move(parts));
    player.resize(420, 420);
    player.show();
    auto says = [&](const QString& text) {
        return QTest::qWaitFor([&] { return player.statusText() == text; }, 30000);
    };
    player.setURL(server->tsUrl(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playState() == PlayState::Playing; }, 30000));

    server.reset();
    ASSERT_TRUE(says(QStringLiteral("正在重新连接…"))) << player.statusText().toStdString();
    const struct {
        qint64 later;  // ms the clock moves on
        QString text;
    } steps[] = {
        {50000, QStringLiteral("正在重新连接…")},
        {11000, QStringLiteral("信号中断 1 分钟，正在重新连接…")},
        {60000, QStringLiteral("信号中断 2 分钟，正在重新连接…")},
        {600000, QStringLiteral("信号中断 12 分钟，正在重新连接…")},
    };
    for (const auto& step : steps) {
        skipped += step.later;
        EXPECT_TRUE(says(step.text))
            << "after " << skipped << " ms: " << player.statusText().toStdString();
    }

    server = std::make_unique<LiveStation>(options);  // back: it plays, and says nothing
    ASSERT_TRUE(server->ok()) << server->errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playState() == PlayState::Playing; }, 30000))
        << player.statusText().toStdString();
    EXPECT_TRUE(player.statusText().isEmpty());
    server.reset();
    ASSERT_TRUE(says(QStringLiteral("正在重新连接…"))) << player.statusText().toStdString();
}

// Another channel picked while one reconnects plays on: no retry of the
// channel left behind replaces it when that server comes back.
TEST(ChannelHealingLeft, AnotherChannelPickedMeanwhilePlaysOn) {
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    const LiveStation::Options options = stationOnAFreePort(0);
    ASSERT_NE(options.port, 0);
    auto server = std::make_unique<LiveStation>(options);
    ASSERT_TRUE(server->ok()) << server->errorString().toStdString();
    PlayerUnderTest t;
    t.player->setURL(server->hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    server.reset();
    ASSERT_TRUE(t.waitForState(PlayState::Reconnecting, 30000));

    t.player->setURL(station().hlsUrl(1));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    server = std::make_unique<LiveStation>(options);
    ASSERT_TRUE(server->ok());
    // Longer than the longest pause between two tries.
    QTest::qWait(5000);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
    EXPECT_EQ(t.player->engineProperty("path"), station().hlsUrl(1));
}

}  // namespace
