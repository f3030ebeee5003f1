// A recording of a channel at several bit rates, as the player steps between them on a
// subscriber's line: one file, which plays from its start to its end.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "fixtures/numbered_loop.h"
#include "fixtures/play_state_printer.h"
#include "fixtures/shaped_link.h"
#include "fixtures/variant_station.h"
#include "platform/media/timeshift/live_controls.h"
#include "player_test_support.h"

namespace {

class ShapedRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Its recordings in a home of its own, apart from the other cases running beside it.
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }
    void SetUp() override {
        REQUIRE_OWN_NETWORK();
        ASSERT_TRUE(station.ok()) << station.errorString().toStdString();
        movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) +
                 QStringLiteral("/Quorvane");
        QDir(movies).removeRecursively();
    }
    int bandwidthShown() const {
        const int variant = station.variantAt(under.player->engineProperty("path"));
        return variant < 0 ? 0 : station.variants()[size_t(variant)].bandwidth;
    }
    int highest() const { return station.variants().back().bandwidth; }

    HttpTestServer server;
    VariantStation station{server};
    ShapedLink link{server.port()};
    PlayerUnderTest under;
    QString movies;
};

TEST_F(ShapedRecording, GoesOnAcrossAStepDownInOneFileThatPlays) {
    ASSERT_TRUE(link.setRate(8)) << link.errorString().toStdString();
    under.player->setURL(station.masterUrl());
    ASSERT_TRUE(under.waitForState(PlayState::Playing, 30000))
        << testing::PrintToString(under.states);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bandwidthShown() == highest(); }, 60000))
        << "never reached the highest variant on an 8 Mbit/s line; shows " << bandwidthShown();

    LiveControls& live = *under.player->liveControls();
    QStringList notices;
    QObject::connect(&live, &LiveControls::notice, [&](const QString& n) { notices << n; });
    live.toggleRecording(QStringLiteral("多码率频道"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return live.recordingText() == QStringLiteral("● 录制 00:00:06"); }, 45000))
        << live.recordingText().toStdString() << " " << notices.join(' ').toStdString();

    ASSERT_TRUE(link.setRate(1)) << link.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bandwidthShown() < highest(); }, 20000))
        << "no step down";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return live.recordingText() >= QStringLiteral("● 录制 00:00:08"); }, 20000))
        << live.recordingText().toStdString() << " " << notices.join(' ').toStdString();
    // On for a while at the lower bit rate.
    const QString atStep = live.recordingText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.recordingText() > atStep; }, 10000));
    QTest::qWait(6000);
    ASSERT_TRUE(live.isRecording())
        << "the step ended the recording: " << notices.join(' ').toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
    const int seconds = live.recordingText().right(2).toInt();

    live.toggleRecording(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 20000));
    ASSERT_TRUE(notices.first().startsWith(QStringLiteral("已保存：")))
        << notices.first().toStdString();
    const QString path = notices.first().mid(4);
    EXPECT_EQ(QDir(movies).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()})
        << "a part left beside the recording";
    // The seconds of picture, against the readout's. Each part starts at the key frame before
    // the moment it was asked for (a segment, 2 s, at most); a part that ends on a core that
    // starved on the slow line ends where that core had got to, and what neither core read
    // (the picture stood still meanwhile) is not in the file. There may be two steps down.
    EXPECT_GE(videoSeconds(path), seconds - 4);
    EXPECT_LE(videoSeconds(path), seconds + 5);
    EXPECT_EQ(decodingComplaints(path).toStdString(), "");
    EXPECT_TRUE(startsWithKeyFrame(path));
}

}  // namespace
