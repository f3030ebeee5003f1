#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <memory>

#include "fixtures/http_test_server.h"
#include "platform/media/player/media_player.h"
#include "scripted_engine.h"

namespace {

constexpr qint64 kLowest = 500000, kMiddle = 1000000, kHighest = 2000000;
constexpr int kReadingMs = 500;  // of the test's clock, for each reading an engine answers
constexpr int kWaitMs = 20000;

// A channel with three bit rates on the test's server, each a live playlist
// that lists a newer segment at every read.
class BitRateChannel {
public:
    BitRateChannel(HttpTestServer& server, const QString& name) : server_(server), name_(name) {
        server.respond(path(QStringLiteral("master.m3u8")), 200,
                       {{"Content-Type", "application/vnd.apple.mpegurl"}},
                       "#EXTM3U\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=500000\nv0/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=1000000\nv1/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=2000000\nv2/index.m3u8\n");
        for (int v = 0; v < 3; ++v) {
            const QString at = QStringLiteral("v%1/").arg(v);
            server.handle(
                path(at + QStringLiteral("index.m3u8")),
                [this](const HttpTestServer::Request&, const HttpTestServer::ResponderPtr& answer) {
                    const int first = ++reads_;
                    QByteArray text =
                        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n"
                        "#EXT-X-MEDIA-SEQUENCE:" +
                        QByteArray::number(first) + "\n";
                    for (int n = first; n < first + 3; ++n)
                        text += "#EXTINF:4.0,\nseg.ts?n=" + QByteArray::number(n) + "\n";
                    answer->sendHead(200, {{"Content-Type", "application/x-mpegurl"}});
                    answer->write(text);
                    answer->close();
                });
            server.respond(path(at + QStringLiteral("seg.ts")), 200,
                           {{"Content-Type", "video/mp2t"}}, QByteArray(64 * 1024, '\x47'));
        }
    }

    QString master() const { return server_.url(path(QStringLiteral("master.m3u8"))); }
    QString variant(int v) const {
        return server_.url(path(QStringLiteral("v%1/index.m3u8").arg(v)));
    }

private:
    QString path(const QString& rest) const {
        return QLatin1Char('/') + name_ + QLatin1Char('/') + rest;
    }

    HttpTestServer& server_;
    QString name_;
    std::atomic<int> reads_{0};
};

QVariantMap stalledReading(double buffered) {
    return {{QStringLiteral("underrun"), true},
            {QStringLiteral("idle"), false},
            {QStringLiteral("cache-duration"), buffered},
            {QStringLiteral("raw-input-rate"), 0.0},
            {QStringLiteral("reader-pts"), 10.0}};
}

QVariantMap flowingReading(double buffered) {
    return {{QStringLiteral("underrun"), false},
            {QStringLiteral("idle"), false},
            {QStringLiteral("cache-duration"), buffered},
            {QStringLiteral("raw-input-rate"), 1000000.0},
            {QStringLiteral("reader-pts"), 10.0}};
}

int indexOf(const ScriptedEngine& engine, const QString& call) {
    return engine.calls.indexOf(call);
}

// A player on scripted engines, its clock in the test's hands, with a channel
// of several bit rates on a real server.
class StepsUnderTest {
public:
    StepsUnderTest(const QString& channelName, bool relayLinks) : channel(server, channelName) {
        engines.clock = [this] { return clockMs; };
        MediaPlayer::Parts parts;
        parts.makeEngine = engines.factory();
        parts.clock = [this] { return clockMs; };
        parts.relayLinks = relayLinks;
        player = std::make_unique<MediaPlayer>(MediaPlayer::Params{}, std::move(parts));
    }

    ScriptedEngine* engine(int made) const { return engines.at(made); }

    // The engine's readings from now on: flowing ones move the stream on.
    void feed(ScriptedEngine* e, const QVariantMap& reading) {
        e->reading = reading;
        const bool flowing = !reading.value(QStringLiteral("underrun")).toBool();
        e->onReading = [this, e, flowing] {
            clockMs += kReadingMs;
            if (flowing)
                e->reading[QStringLiteral("reader-pts")] =
                    e->reading.value(QStringLiteral("reader-pts")).toDouble() + kReadingMs / 1000.0;
        };
    }

    // The channel opens as libmpv opens a master playlist: the engine takes no
    // answer, the player reads the playlist and opens its middle bit rate.
    void openChannel() {
        player->setURL(channel.master());
        ScriptedEngine* e = engine(0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->loads.size(), 1);
        e->accept();
        e->ends(MediaEngine::EndReason::UnknownFormat);
        ASSERT_TRUE(QTest::qWaitFor([e] { return e->loads.size() == 2; }, kWaitMs));
        ASSERT_EQ(e->loads.last().url, channel.variant(1));
        e->accept();
        e->plays();
        ASSERT_EQ(player->playState(), PlayState::Playing);
        ASSERT_EQ(player->variantBandwidth(), kMiddle);
    }

    // The link drops under the channel playing in `e`: a step down is asked for,
    // in the engine made next.
    ScriptedEngine* dropTheLink(ScriptedEngine* e, double buffered, int made) {
        feed(e, stalledReading(buffered));
        if (!QTest::qWaitFor(
                [this, made] { return engine(made) && !engine(made)->loads.isEmpty(); }, kWaitMs))
            return nullptr;
        return engine(made);
    }

    HttpTestServer server;
    BitRateChannel channel;
    ScriptedEngines engines;
    qint64 clockMs = 0;
    std::unique_ptr<MediaPlayer> player;
};

struct StepDownCase {
    const char* name;
    bool relayLinks;
    double buffered;  // what the stream playing holds as the link drops
    // The stream playing first reads no further ahead, and is let go of only
    // once it runs low; it is stopped (not cut off the line by the relay).
    bool readsNoFurtherFirst;
    bool stoppedForTheStep;
};

class StepDown : public ::testing::TestWithParam<StepDownCase> {};

TEST_P(StepDown, LowerBitRateTakesOverAsItShows) {
    const StepDownCase& c = GetParam();
    StepsUnderTest t(QString::fromLatin1(c.name), c.relayLinks);
    ASSERT_NO_FATAL_FAILURE(t.openChannel());
    ScriptedEngine* playing = t.engine(0);
    ScriptedEngine* lower = t.dropTheLink(playing, c.buffered, 1);
    ASSERT_NE(lower, nullptr) << "no step down";
    EXPECT_EQ(lower->loads.last().url, t.channel.variant(0));
    EXPECT_EQ(lower->loads.last().how.httpProxy.isEmpty(), !c.relayLinks);
    EXPECT_TRUE(lower->muted) << "heard before it takes over";

    if (c.stoppedForTheStep) {
        ASSERT_TRUE(
            QTest::qWaitFor([playing] { return playing->calls.contains("stop"); }, kWaitMs));
        const int readAhead = indexOf(*playing, QStringLiteral("read-ahead 0"));
        if (c.readsNoFurtherFirst) {
            EXPECT_GE(readAhead, 0);
            EXPECT_LT(readAhead, indexOf(*playing, QStringLiteral("stop")));
        } else {
            EXPECT_LT(readAhead, 0);
        }
        // Stopped for the step, its end is not the channel's.
        playing->ends(MediaEngine::EndReason::Stopped);
        EXPECT_NE(t.player->playState(), PlayState::Stopped);
    } else {
        // Cut off the line by the relay, it plays on what it holds.
        QTest::qWait(0);
        EXPECT_FALSE(playing->calls.contains("stop"));
    }
    const qsizetype callsBefore = playing->calls.size();
    lower->accept();
    lower->plays();
    EXPECT_EQ(t.player->variantBandwidth(), kLowest);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
    EXPECT_FALSE(lower->muted);
    // The stream left pauses at once and stops once the switch is over.
    EXPECT_TRUE(playing->calls.mid(callsBefore).contains("pause 1"));
}

INSTANTIATE_TEST_SUITE_P(
    MultiRateChannel, StepDown,
    ::testing::Values(StepDownCase{"ThroughTheRelayItPlaysOnWhatItHolds", true, 0.2, false, false},
                      StepDownCase{"DirectHoldingLittleItIsLetGoOfAtOnce", false, 0.2, false, true},
                      StepDownCase{"DirectHoldingMoreItReadsNoFurtherFirst", false, 3.0, true,
                                   true}),
    [](const ::testing::TestParamInfo<StepDownCase>& info) { return info.param.name; });

TEST(StepBetweenBitRates, AStepThatFailsOpensTheLowerBitRateInPlaceOfTheOneLetGo) {
    StepsUnderTest t(QStringLiteral("failed"), false);
    ASSERT_NO_FATAL_FAILURE(t.openChannel());
    ScriptedEngine* playing = t.engine(0);
    ScriptedEngine* lower = t.dropTheLink(playing, 0.2, 1);
    ASSERT_NE(lower, nullptr) << "no step down";
    ASSERT_TRUE(QTest::qWaitFor([playing] { return playing->calls.contains("stop"); }, kWaitMs));
    const qsizetype loadsBefore = playing->loads.size();

    lower->accept();
    lower->ends(MediaEngine::EndReason::Error);

    EXPECT_EQ(lower->calls.last(), QStringLiteral("stop"));
    ASSERT_EQ(playing->loads.size(), loadsBefore + 1);
    EXPECT_EQ(playing->loads.last().url, t.channel.variant(0));
    playing->accept();
    playing->plays();
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
    EXPECT_EQ(t.player->variantBandwidth(), kLowest);
}

TEST(StepBetweenBitRates, AnotherChannelCancelsTheStepBeforeItsCoreIsUsedAgain) {
    StepsUnderTest t(QStringLiteral("cancelled"), true);
    ASSERT_NO_FATAL_FAILURE(t.openChannel());
    ScriptedEngine* playing = t.engine(0);
    ScriptedEngine* lower = t.dropTheLink(playing, 0.2, 1);
    ASSERT_NE(lower, nullptr) << "no step down";
    const QString other = t.server.url(QStringLiteral("/cancelled/other.ts"));

    t.player->setURL(other);

    const int stopped = indexOf(*lower, QStringLiteral("stop"));
    ASSERT_GE(stopped, 0) << "the step's core was not stopped";
    EXPECT_LT(stopped, indexOf(*lower, QStringLiteral("load ") + other));
    lower->accept();
    lower->plays();
    EXPECT_EQ(t.player->variantBandwidth(), 0);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
}

TEST(StepBetweenBitRates, AStepUpThatDoesNotFillIn12SecondsIsGivenUp) {
    StepsUnderTest t(QStringLiteral("up"), false);
    ASSERT_NO_FATAL_FAILURE(t.openChannel());
    // Down to the lowest bit rate first, so that there is a step up to take.
    ScriptedEngine* first = t.engine(0);
    ScriptedEngine* lowest = t.dropTheLink(first, 0.2, 1);
    ASSERT_NE(lowest, nullptr) << "no step down";
    ASSERT_TRUE(QTest::qWaitFor([first] { return first->calls.contains("stop"); }, kWaitMs));
    lowest->accept();
    lowest->plays();
    ASSERT_EQ(t.player->variantBandwidth(), kLowest);
    t.feed(first, {});

    // The link carries more again: probes of the next bit rate come fast, and
    // a step up opens it in the core that was let go of.
    const qsizetype loadsBefore = first->loads.size();
    t.feed(lowest, flowingReading(4.0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->loads.size() > loadsBefore; }, 60000))
        << "no step up";
    ASSERT_EQ(first->loads.last().url, t.channel.variant(1));
    const qint64 askedAt = t.clockMs;
    first->accept();
    first->plays();
    // It shows, but never fills the buffer a step up takes over with.
    t.feed(first, flowingReading(1.0));

    ASSERT_TRUE(
        QTest::qWaitFor([first] { return first->calls.last() == QLatin1String("stop"); }, 60000));
    const qint64 givenUpAt = first->callTimes.last();
    EXPECT_GT(givenUpAt - askedAt, 12000);
    EXPECT_LE(givenUpAt - askedAt, 12000 + 4 * kReadingMs);
    EXPECT_EQ(t.player->variantBandwidth(), kLowest);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
}

TEST(PlayerVolume, HeldToItsRangeWhereverItIsSetFrom) {
    ScriptedEngines engines;
    MediaPlayer::Parts parts;
    parts.makeEngine = engines.factory();
    MediaPlayer player({{QStringLiteral("volume"), QStringLiteral("250")}}, std::move(parts));
    player.resize(420, 420);
    player.show();
    EXPECT_EQ(player.volume(), 100);
    struct Case {
        int asked, held;
    };
    for (const Case& c : {Case{105, 100}, Case{-5, 0}, Case{45, 45}}) {
        player.setVolume(c.asked);
        EXPECT_EQ(player.volume(), c.held) << c.asked;
    }
    // The wheel over the picture steps it as the keys do, and its readout
    // says so while muted.
    const auto turnTheWheel = [&player](int notches) {
        QWidget* picture = player.pictureWidget();
        const QPointF at(picture->width() / 2.0, picture->height() / 2.0);
        QWheelEvent wheel(at, picture->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(picture, &wheel);
    };
    turnTheWheel(1);
    EXPECT_EQ(player.volume(), 50);
    EXPECT_EQ(player.noticeText(), QStringLiteral("音量 50"));
    player.setMuted(true);
    turnTheWheel(-2);
    EXPECT_EQ(player.volume(), 40);
    EXPECT_EQ(player.noticeText(), QStringLiteral("静音"));
}

}  // namespace
