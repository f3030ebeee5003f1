// Pause that keeps the channel, the steps back and to live, and recording, as the keys of the
// main window reach them, on live channels of a station whose pictures carry their frame
// numbers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "fixtures/file_bytes.h"
#include "fixtures/frame_number.h"
#include "fixtures/live_station.h"
#include "fixtures/numbered_loop.h"
#include "fixtures/play_state_printer.h"
#include "fixtures/small_disk.h"
#include "platform/browser/browser_control.h"
#include "platform/media/picture/live_badge.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/time_bar.h"
#include "platform/media/player/media_player.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "window_test_support.h"

namespace {

// Milliseconds, the upper limit of one wait; a condition that comes true earlier ends the wait at
// once, so only failing cases take this long.
constexpr int kWait = 30000;
// Turns seconds into differences of frame numbers: at 25 frames a second, 3 * kFps is 75 frames.
constexpr int kFps = kNumberedFps;

// One station for all cases of the suite. It stays null when the numbered loop could not be made,
// which SetUp checks before each case.
LiveStation* numbered = nullptr;

struct Kind {
    const char* name;
    bool hls;
};

// Both events are delivered before this returns, and both go to the same widget even if the press
// moves the focus.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// "延时 00:08" as seconds; 0 for anything else.
int delayOf(const QString& readout) {
    // Anchored at both ends, so a text that merely contains a delay counts as 0. "延时 01:05" gives
    // 1 * 60 + 5 = 65.
    static const QRegularExpression delay(QStringLiteral("^延时 (\\d+):(\\d\\d)$"));
    const QRegularExpressionMatch m = delay.match(readout);
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : 0;
}

// Empty when the widget has no accessible interface, so a comparison with a visible readout then
// fails instead of crashing.
QString accessibleText(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QString();
}

// The station is shared by the suite, while each case gets a window of its own and an empty place
// for recordings.
class LiveKeys : public ::testing::TestWithParam<Kind> {
public:
    static void SetUpTestSuite() {
        // Cases run side by side: each keeps its recordings and buffer in a home of its own.
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        // Needed beside HOME: an XDG_CONFIG_HOME set in the environment would otherwise still
        // decide where player.ini is looked for.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        LiveStation::Options options;
        options.hlsChannels = 1;
        options.tsChannels = 1;
        options.catalogue = false;
        options.loopFile = numberedLoop(&error);
        // Without a loop file there is no station; the reason is reported below, once, and each
        // case then stops in SetUp.
        if (!options.loopFile.isEmpty()) numbered = new LiveStation(options);
        if (!error.isEmpty()) ADD_FAILURE() << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete numbered;
        numbered = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(numbered && numbered->ok()) << "no numbered station";
        movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) +
                 QStringLiteral("/Quorvane");
        // Two removals, since a case may leave either a folder or a plain file at this path; the
        // one that does not apply does nothing.
        QDir(movies).removeRecursively();
        QFile::remove(movies);
        openWindow();
    }
    // The main window on the station's catalogue, shown and active.
    void openWindow() {
        window = std::make_unique<mainfrm>();
        // Names and addresses belong together by index: 0 is the placeholder with "-" for its
        // address, 1 the HLS channel, 2 the TS channel. An entry added to one list needs its
        // partner in the other.
        Module1::ChannelNames.assign({LiveStation::placeholderName(),
                                      LiveStation::hlsChannelName(0),
                                      LiveStation::tsChannelName(0)});
        Module1::ChannelUrls.assign({QStringLiteral("-"), numbered->hlsUrl(0), numbered->tsUrl(0)});
        window->datafresh();
        // This pointer and the two below are valid only as long as this window; whoever resets the
        // window must not use them until openWindow has run again.
        player = pagePlayer(*window->WebBrowser);
        ASSERT_NE(player, nullptr);
        picture = qobject_cast<PictureArea*>(player->pictureWidget());
        ASSERT_NE(picture, nullptr);
        bar = player->findChild<MiniControlBar*>();
        ASSERT_NE(bar, nullptr);
        window->show();
        window->activateWindow();
        // The keys are sent to the focus widget, which Qt reports only for an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // The window goes first, which ends a recording still running before its folder is
        // removed.
        window.reset();
        QDir(movies).removeRecursively();
        QFile::remove(movies);
    }

    QString channelName() const {
        return GetParam().hls ? LiveStation::hlsChannelName(0) : LiveStation::tsChannelName(0);
    }
    QWidget* focus() const {
        // With no focus widget the key goes to the window itself, so pressKey does not get a null
        // target.
        return QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    }
    void play(const QString& name) {
        window->Combo1->setCurrentIndex(window->Combo1->findText(name));
        // The handler is called directly, as setting the index from code is not a user's choice in
        // the list.
        window->Combo1_Click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, kWait))
            << player->playState() << " " << player->statusText().toStdString();
        // The state can be Playing before a picture with a readable number is shown; a negative
        // frame means there is none yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame() >= 0; }, kWait)) << "no numbered picture";
    }
    int frame() const { return frameNumberIn(player->shownPicture()); }
    // The frame shown once the picture has stood still for a moment.
    int stillFrame() const {
        // The start value -2 equals no reading. Two equal readings 300 ms apart count as still:
        // 120, 127, 127 gives 127, while a playing channel moves on about 7 frames between
        // readings. After 10 s the latest reading is returned, whatever it is.
        int last = -2, now = frame();
        (void)QTest::qWaitFor(
            [&] {
                QTest::qWait(300);
                last = now;
                now = frame();
                return now >= 0 && now == last;
            },
            10000);
        return now;
    }
    int delay() const {
        LiveBadge* badge = picture->delayBadge();
        // A hidden badge means live, so its possibly outdated text is not read and the delay is 0.
        return badge->isVisible() ? delayOf(badge->text()) : 0;
    }
    // The one file in the recordings' folder, once the stop has said where it went.
    QString savedFile() const {
        // Hidden files are not listed. None or several files give an empty path, so callers can
        // both wait for the file and check that it is the only one.
        const QStringList files = QDir(movies).entryList(QDir::Files);
        return files.size() == 1 ? QDir(movies).filePath(files.first()) : QString();
    }

    // R, and the red readout until it has counted that far: a recording that runs.
    void recordUntil(const QString& readout) {
        // R toggles, so this expects that no recording is running. The text is compared exactly;
        // that works because each readout stands for a second and the wait looks many times within
        // it.
        pressKey(focus(), Qt::Key_R);
        LiveBadge* badge = picture->recordingBadge();
        ASSERT_TRUE(QTest::qWaitFor([&] { return badge->isVisible() && badge->text() == readout; },
                                    2 * kWait))
            << badge->text().toStdString() << " / " << player->noticeText().toStdString();
    }

    CatalogueStation station;  // a program folder of its own
    std::unique_ptr<mainfrm> window;
    MediaPlayer* player = nullptr;
    PictureArea* picture = nullptr;
    MiniControlBar* bar = nullptr;
    QString movies;
};

TEST_P(LiveKeys, SpaceKeepsTheChannelLeftGoesBackAndEndIsLive) {
    play(channelName());
    // More of the channel held than a step back takes.
    const double start = player->engineProperty("time-pos").toDouble();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player->engineProperty("time-pos").toDouble() > start + 14; }, kWait));
    EXPECT_FALSE(picture->delayBadge()->isVisible()) << "a delay shown at live";
    EXPECT_FALSE(bar->timeBar()->isVisible());

    pressKey(focus(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Paused; }, kWait));
    // The state may change a little before the last picture is shown, so the reference is taken
    // only once the picture stands.
    const int paused = stillFrame();
    // The delay grows by itself here: the channel runs on while the picture stands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delay() >= 8; }, kWait))
        << picture->delayBadge()->text().toStdString();
    EXPECT_EQ(frame(), paused) << "the paused picture moved";
    EXPECT_EQ(accessibleText(picture->delayBadge()), picture->delayBadge()->text());
    EXPECT_TRUE(bar->timeBar()->isVisible());

    pressKey(focus(), Qt::Key_Space);
    int resumed = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (resumed = frame()) > paused; }, kWait));
    // On from the paused picture, not from live, 8 s (200 frames) on.
    EXPECT_LT(resumed, paused + 3 * kFps);
    // One second less than was waited for, since the readout counts whole seconds.
    EXPECT_GE(delay(), 7);

    // Frame, delay and clock are taken together just before the key, as the live position is
    // worked out from them at the end of the case.
    const int before = frame();
    const int behind = delay();
    QElapsedTimer sinceLeft;
    sinceLeft.start();
    pressKey(focus(), Qt::Key_Left);
    int back = -1;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (back = frame()) >= 0 && back < before - 5 * kFps; }, kWait))
        << "before " << before << " now " << back << " delay " << delay() << " pos "
        << player->engineProperty("time-pos").toStdString() << " cache "
        << player->engineProperty("demuxer-cache-state").toStdString() << " fs "
        << player->engineProperty("force-seekable").toStdString();
    // Ten seconds back, give or take two, because the picture plays on while it is polled. From
    // frame 600 the wait ends below 475, and 300 to 400 is accepted.
    EXPECT_NEAR(back, before - 10 * kFps, 2 * kFps);
    // The step adds ten seconds to the delay; nine are asked for because of the rounding to whole
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delay() >= behind + 9; }, 10000)) << delay();

    pressKey(focus(), Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture->delayBadge()->isVisible(); }, kWait));
    EXPECT_EQ(player->noticeText(), QStringLiteral("直播"));
    EXPECT_FALSE(bar->timeBar()->isVisible());
    int live = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Where live must be by now, less two seconds of slack. With before 600, behind 8 and
            // 12 s gone: 600 + (8 + 12 - 2) * 25 = 1050. The step back does not enter, as it moves
            // the picture and not the channel.
            const int due = before + int((behind + sinceLeft.elapsed() / 1000.0 - 2) * kFps);
            return (live = frame()) >= due;
        },
        10000))
        << "not live again: " << live << " from " << before << " behind " << behind;
}

TEST_P(LiveKeys, TheTimeBarPutsThePictureWhereItIsClicked) {
    play(channelName());
    QTest::qWait(3000);
    pressKey(focus(), Qt::Key_Space);
    // Ten seconds behind, so that the right end of the bar is clearly apart from where the picture
    // is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delay() >= 10; }, kWait));
    pressKey(focus(), Qt::Key_Space);
    // Still shown after resuming, because the picture plays on behind live. The click below lands
    // two pixels short of width(), as the last column inside the widget is width() - 1.
    TimeBar* timeBar = bar->timeBar();
    ASSERT_TRUE(timeBar->isVisible());
    // Its right end is live: a click there brings the picture to live.
    QTest::mouseClick(timeBar, Qt::LeftButton, {},
                      QPoint(timeBar->width() - 2, timeBar->height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picture->delayBadge()->isVisible(); }, kWait))
        << delay();
    EXPECT_FALSE(timeBar->isVisible());
}

TEST_P(LiveKeys, RTwiceRecordsFifteenSecondsFromAKeyFrame) {
    play(channelName());
    // A fatal failure inside a helper leaves only the helper; the wrapper makes it end the case
    // too.
    ASSERT_NO_FATAL_FAILURE(recordUntil(QStringLiteral("● 录制 00:00:15")));
    LiveBadge* badge = picture->recordingBadge();
    pressKey(focus(), Qt::Key_R);
    // The notice is waited for before the folder is looked at, since the file counts as finished
    // only then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player->noticeText().startsWith(QStringLiteral("已保存：")); }, kWait))
        << player->noticeText().toStdString();
    EXPECT_FALSE(badge->isVisible());
    const QString path = savedFile();
    ASSERT_FALSE(path.isEmpty()) << QDir(movies).entryList().join(' ').toStdString();
    // Any text, then date and time with hyphens in both, then the .ts ending.
    static const QRegularExpression name(
        QStringLiteral("^.+ \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.ts$"));
    EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    // Two seconds either way, as the file begins at a key frame and the second R comes a little
    // after the readout.
    EXPECT_NEAR(fileSeconds(path), 15, 2);
    // Compared as text with the empty string, so that a failure prints the decoder's complaints
    // themselves.
    EXPECT_EQ(decodingComplaints(path).toStdString(), "");
    EXPECT_TRUE(startsWithKeyFrame(path));
}

TEST_P(LiveKeys, AnotherChannelEndsTheRecordingInAFileThatPlays) {
    play(channelName());
    ASSERT_NO_FATAL_FAILURE(recordUntil(QStringLiteral("● 录制 00:00:04")));
    LiveBadge* badge = picture->recordingBadge();
    // No second R: the change of channel alone has to end the recording and report the file.
    pressKey(focus(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedFile().isEmpty(); }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !badge->isVisible(); }, kWait));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player->noticeText().startsWith(QStringLiteral("已保存：")); }, kWait))
        << player->noticeText().toStdString();
    const QString path = savedFile();
    // One second less than the readout had counted.
    EXPECT_GE(fileSeconds(path), 3);
    EXPECT_EQ(decodingComplaints(path).toStdString(), "");
}

TEST_P(LiveKeys, ClosingTheProgramEndsTheRecordingInAFileThatPlays) {
    play(channelName());
    ASSERT_NO_FATAL_FAILURE(recordUntil(QStringLiteral("● 录制 00:00:05")));
    window->close();
    // Destroys the player with the window, so player, picture and bar must not be used below.
    // There is no wait either: the file has to be in place as soon as the window is gone.
    window.reset();
    const QString path = savedFile();
    ASSERT_FALSE(path.isEmpty())
        << QDir(movies).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
    // The core ends without a word to its dump: what it had not written yet is not there.
    EXPECT_GE(videoSeconds(path), 3);
    EXPECT_EQ(decodingComplaints(path).toStdString(), "");
    EXPECT_TRUE(startsWithKeyFrame(path));
}

TEST_P(LiveKeys, AFullDiskStopsTheRecordingKeepsWhatWasWrittenAndTheChannelPlaysOn) {
    // Set up before the channel plays, so that the recording is written to the small disk from its
    // first byte.
    SmallDisk disk(movies);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs for this account: " << disk.error().toStdString();
    play(channelName());
    ASSERT_NO_FATAL_FAILURE(recordUntil(QStringLiteral("● 录制 00:00:06")));
    LiveBadge* badge = picture->recordingBadge();
    // Filled only after six seconds are counted, so that there is something to keep. The filling
    // leaves a file named "filler", which is taken out of the list below.
    disk.fill();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player->noticeText().startsWith(QStringLiteral("磁盘空间不足")); }, kWait))
        << player->noticeText().toStdString();
    EXPECT_FALSE(badge->isVisible());
    QStringList files = QDir(movies).entryList(QDir::Files);
    files.removeAll(QStringLiteral("filler"));
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const QString path = QDir(movies).filePath(files.first());
    // What the core could still write: the muxer's last buffer may not have gone in.
    EXPECT_GE(videoSeconds(path), 3);
    EXPECT_TRUE(startsWithKeyFrame(path));
    // A second's worth of further frames shows that the channel itself went on.
    const int now = frame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame() > now + kFps; }, kWait))
        << "the channel stopped";
}

// With the shortest bound player.ini takes, a minute: a long pause keeps the last minute.
TEST_P(LiveKeys, ALongPauseKeepsTheLastMinuteAndThePictureMovesOnWithIt) {
    const QString ini =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/player.ini";
    // Neither the settings folder nor the file need exist yet in the suite's temporary home.
    QDir().mkpath(QFileInfo(ini).path());
    writeBytes(ini, "[timeshift]\nminutes=1\n");
    // The old window goes before the new one is made, so the player that is tested starts with the
    // setting in place.
    window.reset();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    play(channelName());
    pressKey(focus(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Paused; }, kWait));
    const int paused = stillFrame();
    // Past the bound the oldest part goes, and the paused picture with it.
    int moved = -1;
    // Fifty frames on cannot be a late picture from the pausing. Two minutes leave room for the
    // one-minute bound to fill and pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (moved = frame()) > paused + 2 * kFps; }, 120000))
        << "the paused picture never moved on: " << paused << " " << moved;
    // The delay settles near the bound instead of growing with the pause: at most 60 s and two of
    // slack, at least 50.
    EXPECT_LE(delay(), 60 + 2) << picture->delayBadge()->text().toStdString();
    EXPECT_GE(delay(), 50) << picture->delayBadge()->text().toStdString();
    // The home is shared by the suite, so a setting left behind would shorten the buffer of later
    // cases.
    QFile::remove(ini);
}

TEST_P(LiveKeys, AFolderThatCannotBeWrittenSaysSoAndTheChannelPlaysOn) {
    // A file where the recordings' folder would be.
    QDir().mkpath(QFileInfo(movies).path());
    // An empty file at this path makes it impossible to create the folder; TearDown removes it
    // again.
    QFile blocker(movies);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    play(channelName());
    pressKey(focus(), Qt::Key_R);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player->noticeText().startsWith(QStringLiteral("无法录制")); }, 2 * kWait))
        << player->noticeText().toStdString();
    EXPECT_FALSE(picture->recordingBadge()->isVisible());
    const int now = frame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame() > now + kFps; }, kWait))
        << "the channel stopped";
}

// Each case runs once per kind, with the kind's name at the end of the test's name, as in
// Channels/LiveKeys.RTwiceRecordsFifteenSecondsFromAKeyFrame/Hls. GoogleTest wants these names
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Channels, LiveKeys,
                         ::testing::Values(Kind{"Ts", false}, Kind{"Hls", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
