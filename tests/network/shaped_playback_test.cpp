// The player on a subscriber's line: a channel at three bit rates and an MPEG-TS channel from
// the test's own server, over this process's own loopback shaped to a line's rate, delay and
// loss, and changed while the channel plays.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "fixtures/live_recordings.h"
#include "fixtures/play_state_printer.h"
#include "fixtures/shaped_link.h"
#include "fixtures/variant_station.h"
#include "picture_stops.h"
#include "player_test_support.h"

namespace {

constexpr int kFirstPictureMs = 30000;
constexpr double kKeepUp = 0.9;  // of real time fetched

class ShapedPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OWN_NETWORK();
        ASSERT_TRUE(station.ok()) << station.errorString().toStdString();
    }

    // The BANDWIDTH of the variant the engine plays; 0 when it plays none of them (the
    // master playlist itself, or nothing).
    int bandwidthShown() const {
        const int variant = station.variantAt(under.player->engineProperty("path"));
        return variant < 0 ? 0 : station.variants()[size_t(variant)].bandwidth;
    }
    int highest() const { return station.variants().back().bandwidth; }

    void startAtFirstPicture() {
        under.player->setURL(station.masterUrl());
        ASSERT_TRUE(under.waitForState(PlayState::Playing, kFirstPictureMs))
            << "no picture; states " << testing::PrintToString(under.states);
    }

    // Plays for this long; the seconds of media fetched meanwhile.
    double fetchedWhilePlaying(int ms) {
        const double before = station.secondsFetched();
        QTest::qWait(ms);
        return station.secondsFetched() - before;
    }

    HttpTestServer server;
    VariantStation station{server};
    ShapedLink link{server.port()};
    PlayerUnderTest under;
};

TEST_F(ShapedPlayback, ThreeVariantsKeepUpOnATwoMegabitLine) {
    ASSERT_TRUE(link.setRate(2)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    PictureStops stops(*under.player);
    const double fetched = fetchedWhilePlaying(30000);
    EXPECT_GE(fetched, kKeepUp * 30) << "seconds of the channel fetched in 30 s";
    EXPECT_EQ(stops.count(), 0) << "stopped in " << stops.states().toStdString() << "for "
                                << stops.seconds() << " s; status "
                                << under.player->statusText().toStdString();
    EXPECT_GT(bandwidthShown(), 0) << "plays no variant of its own choice";
    EXPECT_LT(bandwidthShown(), 2000000) << "a variant that does not fit the line";
}

// On an 8 Mbit/s line the buffer holds some two seconds when the line drops to 1 Mbit/s: the
// step down must come soon and open the lower bit rate without waiting behind the higher one.
TEST_F(ShapedPlayback, StepsDownAtOnceWhenTheLineDrops) {
    ASSERT_TRUE(link.setRate(8)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    // Two steps up, each after the estimate held some 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bandwidthShown() == highest(); }, 45000))
        << "never reached the highest variant on an 8 Mbit/s line; shows " << bandwidthShown();
    PictureStops stops(*under.player);
    ASSERT_TRUE(link.setRate(1)) << link.errorString().toStdString();
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bandwidthShown() < highest(); }, 6000))
        << "still on the highest variant 6 s after the line dropped";
    QTest::qWait(int(std::max<qint64>(0, 20000 - sinceDrop.elapsed())));
    EXPECT_LE(bandwidthShown(), 1000000) << "20 s after the drop";
    EXPECT_LE(stops.count(), 1) << "stopped in " << stops.states().toStdString();
    EXPECT_EQ(under.player->playState(), PlayState::Playing);
}

TEST_F(ShapedPlayback, StepsUpWhenTheLineRecovers) {
    ASSERT_TRUE(link.setRate(1)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    QTest::qWait(10000);
    const int before = bandwidthShown();
    EXPECT_GT(before, 0) << "plays no variant of its own choice";
    EXPECT_LE(before, 1000000) << "a variant that does not fit a 1 Mbit/s line";
    ASSERT_TRUE(link.setRate(8)) << link.errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bandwidthShown() > before; }, 30000))
        << "still at " << before << " bit/s 30 s after the line recovered to 8 Mbit/s";
    EXPECT_EQ(under.player->playState(), PlayState::Playing);
}

// A line that flips between 6 and 1 Mbit/s every 20 s: each slow half steps down with the
// variant left cut off the line, each fast half is worth a step up again soon. Neither may make
// the engine ask for a segment again and again (FFmpeg reconnects a read the relay let go of,
// from the start of the segment), nor stop the picture for more than a moment.
TEST_F(ShapedPlayback, FollowsALineFlippingBetweenOneAndSixMegabits) {
    constexpr int kHalfMs = 20000;
    constexpr int kHalves = 5;  // fast, slow, fast, slow, fast
    ASSERT_TRUE(link.setRate(6)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    PictureStops stops(*under.player);
    // Of the fast halves after the first (which starts above the lowest anyway): how long a
    // variant above the lowest played.
    qint64 laterFastMs = 0, laterFastAboveMs = 0;
    QElapsedTimer clock;
    clock.start();
    for (int half = 0; half < kHalves; ++half) {
        const bool fast = half % 2 == 0;
        ASSERT_TRUE(link.setRate(fast ? 6 : 1)) << link.errorString().toStdString();
        const qint64 end = qint64(half + 1) * kHalfMs;
        while (clock.elapsed() < end) {
            const qint64 before = clock.elapsed();
            QTest::qWait(200);
            if (fast && half > 0) {
                laterFastMs += clock.elapsed() - before;
                if (bandwidthShown() > station.variants().front().bandwidth)
                    laterFastAboveMs += clock.elapsed() - before;
            }
        }
    }
    const double minutes = double(clock.elapsed()) / 60000;
    RecordProperty("stopped_seconds_a_minute",
                   QString::number(stops.seconds() / minutes).toStdString());
    RecordProperty("above_lowest_share_of_later_fast_halves",
                   QString::number(double(laterFastAboveMs) / double(laterFastMs)).toStdString());
    EXPECT_LT(stops.seconds() / minutes, 1.0)
        << "stopped " << stops.count() << " times, " << stops.seconds() << " s in "
        << stops.states().toStdString();
    EXPECT_GE(double(laterFastAboveMs), 0.4 * double(laterFastMs))
        << "above the lowest variant for " << laterFastAboveMs << " of " << laterFastMs
        << " ms of the fast halves after the first";
    for (const VariantStation::Variant& v : station.variants())
        for (const HlsSegment& segment : v.segments) {
            const QString path = v.segmentPrefix + segment.name;
            EXPECT_LE(server.requestCount(path), 2) << path.toStdString();
        }
    EXPECT_EQ(under.player->playState(), PlayState::Playing);
}

// 3 % loss on a 200 ms round trip leaves a single TCP connection little margin over the middle
// variant, and at times next to nothing (25 kbit/s over two seconds). Then the player steps down
// with a second or so buffered, and the variant it leaves plays on what it holds, off the line,
// while the lower one opens over the same line (1.6 s): the picture goes on.
TEST_F(ShapedPlayback, KeepsPlayingOnALossyLongLine) {
    ASSERT_TRUE(link.setRate(8)) << link.errorString().toStdString();
    ASSERT_TRUE(link.setDelayAndLoss(100, 0.03)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    PictureStops stops(*under.player);
    const double fetched = fetchedWhilePlaying(30000);
    EXPECT_GE(fetched, kKeepUp * 30) << "seconds of the channel fetched in 30 s";
    EXPECT_EQ(stops.count(), 0) << "stopped in " << stops.states().toStdString() << "for "
                                << stops.seconds() << " s";
    EXPECT_EQ(under.player->playState(), PlayState::Playing);
}

TEST_F(ShapedPlayback, PlaysAgainAfterATwentySecondOutage) {
    ASSERT_TRUE(link.setRate(8)) << link.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAtFirstPicture());
    QTest::qWait(5000);
    PictureStops stops(*under.player);
    ASSERT_TRUE(link.cut()) << link.errorString().toStdString();
    QTest::qWait(20000);
    // The cut was real: nothing can have kept the picture going for 20 s.
    EXPECT_GE(stops.count(), 1) << "the picture never stopped during the outage";
    ASSERT_TRUE(link.restore());
    EXPECT_TRUE(under.waitForState(PlayState::Playing, 40000))
        << "not playing 40 s after the line came back; states " << stops.states().toStdString()
        << "status " << under.player->statusText().toStdString();
}

// A single-stream channel has no other rate to go to: on a line slower than the channel the
// player waits for data, and says so.
TEST(ShapedTsChannel, ShowsBufferingOnALineSlowerThanTheChannel) {
    REQUIRE_OWN_NETWORK();
    QString error;
    const QString ts = VariantStation::middleVariantAsTs(&error);
    ASSERT_FALSE(ts.isEmpty()) << error.toStdString();
    HttpTestServer server;
    LiveRecordings recordings(server);
    ASSERT_TRUE(recordings.addTs(QStringLiteral("/tv.ts"), ts, 0))
        << recordings.errorString().toStdString();
    ShapedLink link(server.port());
    // Half the channel's 1.2 Mbit/s.
    ASSERT_TRUE(link.setRate(0.6)) << link.errorString().toStdString();
    PlayerUnderTest under;
    under.player->setURL(server.url(QStringLiteral("/tv.ts")));
    ASSERT_TRUE(under.waitForState(PlayState::Playing, kFirstPictureMs))
        << "no picture; states " << testing::PrintToString(under.states);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return under.player->playState() == PlayState::Buffering &&
                   under.player->statusText() == QStringLiteral("正在缓冲…");
        },
        30000))
        << "state " << testing::PrintToString(under.player->playState()) << ", status "
        << under.player->statusText().toStdString();
}

}  // namespace
