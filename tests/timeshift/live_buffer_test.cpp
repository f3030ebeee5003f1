// The back buffer and the recorder on a real libmpv core, playing live channels of the test
// station whose pictures carry their frame numbers.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "fixtures/frame_number.h"
#include "fixtures/live_station.h"
#include "fixtures/numbered_loop.h"
#include "fixtures/small_disk.h"
#include "platform/media/engine/mpv_session.h"
#include "platform/media/picture/shown_picture.h"
#include "platform/media/recording/recorder.h"
#include "platform/media/recording/recording_rules.h"
#include "platform/media/timeshift/back_buffer.h"
#include "platform/media/timeshift/live_controls.h"

namespace {

// Turns seconds into distances between frame numbers; at this rate 8 s are 200 frames.
constexpr int kFps = kNumberedFps;

// Polls instead of blocking: qWait() runs the event loop, so timers and queued signals still
// arrive. The condition is tested before the deadline, so one that already holds succeeds at once.
// It is called many times, and several tests use it to store the last frame they saw.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(50);
    }
    return true;
}

// Files of this process open in folder, deleted ones too (the engine unlinks its cache file
// as soon as it has made it).
int openFilesIn(const QString& folder) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because the link of a deleted file points to a path that no longer
    // exists, and QDir leaves such links out otherwise.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // Linux appends a note to the target of a deleted file, so the start of the path is
        // compared. The added slash keeps out a sibling folder whose name merely begins the same
        // way.
        if (target.startsWith(folder + QLatin1Char('/'))) ++count;
    }
    return count;
}

// The name becomes the suffix of the test's name; hls picks the address and tells the engine what
// it is opening.
struct Kind {
    const char* name;
    bool hls;
};

// A test gets its own station and core. play() adds the back buffer, and the tests that record
// through a Recorder create it themselves. The tests with LiveControls use neither member and load
// the core directly.
class LiveBuffer : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        QString error;
        const QString loop = numberedLoop(&error);
        ASSERT_FALSE(loop.isEmpty()) << error.toStdString();
        LiveStation::Options options;
        // Two channels of both kinds, so that a test can switch from channel 0 to channel 1.
        options.hlsChannels = 2;
        options.tsChannels = 2;
        options.catalogue = false;
        options.loopFile = loop;
        station = std::make_unique<LiveStation>(options);
        ASSERT_TRUE(station->ok()) << station->errorString().toStdString();
        session = std::make_unique<MpvSession>(MpvSession::VideoOutput::None);
        ASSERT_TRUE(session->isValid());
    }
    // The buffer and the recorder work on the session by reference, so they go first, and the
    // station goes last so that the core is not left without its source. This also runs after a
    // failed SetUp() and after a test that has already dropped the session, hence the null check.
    void TearDown() override {
        buffer.reset();
        recorder.reset();
        if (session) session->end();
        session.reset();
        station.reset();
    }

    QString url(int channel) const {
        return GetParam().hls ? station->hlsUrl(channel) : station->tsUrl(channel);
    }

    void play(int channel, const BackBufferBounds& bounds = {}, bool probeStreams = false) {
        // A second call in one test replaces the buffer. prepareEngine() has to come before
        // load(), so that the channel is opened with the buffer's settings in place.
        buffer = std::make_unique<BackBuffer>(*session, bounds, cache.filePath("timeshift"));
        buffer->prepareEngine();
        MediaEngine::Opening how;
        how.hlsPlaylist = GetParam().hls;
        how.probeStreams = probeStreams;
        ASSERT_NE(session->load(url(channel), false, how), 0u);
        // Returns once a picture with a readable number is shown, so callers can take frame() as a
        // starting point straight away.
        ASSERT_TRUE(waitFor([&] { return frame() >= 0; }, 30000)) << "no numbered picture";
    }

    // The tests take a negative result as no readable number in the picture, and wait until it is
    // 0 or more.
    int frame() { return frameNumberIn(shownPicture(*session)); }

    // The frame shown once the core has settled after a seek or a resume.
    int settledFrame() {
        int last = -2, now = frame();
        waitFor(
            [&] {
                // Two successive readings that agree and carry a number count as settled. After
                // the timeout the last reading is returned as it is, so it can be negative.
                last = now;
                now = frame();
                return now >= 0 && now == last;
            },
            10000);
        return now;
    }

    // Declared first and so destroyed last: the folder outlives the objects that keep files in it.
    QTemporaryDir cache;
    std::unique_ptr<LiveStation> station;
    std::unique_ptr<MpvSession> session;
    std::unique_ptr<BackBuffer> buffer;
    std::unique_ptr<Recorder> recorder;
};

// Two things must hold at once during a pause: the live end moves on by more than 8 s while the
// picture stays on the same frame.
TEST_P(LiveBuffer, PausedChannelKeepsBeingReadAndResumesFromThePausedPicture) {
    play(0);
    ASSERT_TRUE(waitFor([&] { return buffer->window().live > 2; }, 20000));
    buffer->setPaused(true);
    const int paused = settledFrame();
    ASSERT_GE(paused, 0);
    // The live end is noted after a refresh, so that the 8 s are counted from the pause and not
    // from an older reading.
    buffer->refresh();
    ASSERT_TRUE(waitFor([&] { return buffer->window().live > 0; }, 5000));
    const double liveAtPause = buffer->window().live;
    ASSERT_TRUE(waitFor([&] { return buffer->window().live > liveAtPause + 8; }, 30000))
        << "the paused channel is not read on: live " << buffer->window().live;
    EXPECT_EQ(frame(), paused) << "the paused picture moved";
    // Live has moved more than 8 s; one second less is accepted, since the delay is in whole
    // seconds.
    EXPECT_GE(buffer->delaySeconds(), 7);
    EXPECT_TRUE(buffer->readout().startsWith(QStringLiteral("延时 00:")))
        << buffer->readout().toStdString();

    buffer->setPaused(false);
    int resumed = -1;
    ASSERT_TRUE(waitFor([&] { return (resumed = frame()) != paused && resumed >= 0; }, 10000));
    // On from the paused picture, not from live (8 s = 200 frames on).
    EXPECT_GT(resumed, paused);
    // A jump to live would land about 200 frames on or further. The limit is 3 * 25 = 75 frames,
    // which leaves room for the time taken to notice the change.
    EXPECT_LT(resumed, paused + 3 * kFps);
}

// Goes back and returns to live in two ways: by a step that is longer than the delay, and by
// goLive().
TEST_P(LiveBuffer, BackTenSecondsShowsAnOlderPictureAndEndIsLiveAgain) {
    play(0);
    // More than 16 s must be held, or the step of 10 s could be cut short at the window's start
    // and the frame arithmetic below would not hold.
    ASSERT_TRUE(
        waitFor([&] { return buffer->window().live - buffer->window().start > 16; }, 40000));
    // The frame taken next is the reference for live, so the picture must be at live first.
    ASSERT_TRUE(waitFor([&] { return buffer->delaySeconds() == 0; }, 5000));
    const int live = frame();
    buffer->step(-10);
    ASSERT_TRUE(waitFor([&] { return buffer->delaySeconds() >= 9; }, 10000))
        << buffer->readout().toStdString();
    // It plays on from there: the first older picture seen is the one to judge.
    int back = -1;
    // The delay can change before the new picture is shown. Frames less than 125 behind the
    // reference are passed over as belonging to the old position; the one found must then be
    // within 50 frames of 250 behind.
    ASSERT_TRUE(waitFor([&] { return (back = frame()) >= 0 && back < live - 5 * kFps; }, 10000))
        << "live " << live << " still " << back << " window " << buffer->window().start << ".."
        << buffer->window().live << " position " << buffer->position();
    EXPECT_NEAR(back, live - 10 * kFps, 2 * kFps) << "live " << live << " back " << back;
    EXPECT_TRUE(buffer->readout().startsWith(QStringLiteral("延时 00:")));

    buffer->step(+60);  // never past live
    ASSERT_TRUE(waitFor([&] { return buffer->delaySeconds() == 0; }, 10000));
    buffer->step(-10);
    ASSERT_TRUE(waitFor([&] { return buffer->delaySeconds() >= 9; }, 10000));
    buffer->goLive();
    ASSERT_TRUE(waitFor([&] { return buffer->delaySeconds() == 0; }, 10000));
    EXPECT_EQ(buffer->readout(), QStringLiteral("直播"));
    // Reaching the frame noted before the first step shows that the picture itself has caught up,
    // not just the readout.
    ASSERT_TRUE(waitFor([&] { return frame() >= live; }, 10000)) << "not live again";
}

// Both bounds are made small enough to be reached during the test: the time bound moves the paused
// picture, the byte bound raises diskBoundReached.
TEST_P(LiveBuffer, LongPauseDropsTheOldestAndThePictureMovesWithIt) {
    BackBufferBounds bounds;
    bounds.seconds = 12;
    bounds.bytes = 256 * 1024;
    play(0, bounds);
    // The spy needs the buffer that play() has just created, so it cannot be set up earlier.
    QSignalSpy full(buffer.get(), &BackBuffer::diskBoundReached);
    ASSERT_TRUE(waitFor([&] { return buffer->window().live > 2; }, 20000));
    buffer->setPaused(true);
    const int paused = settledFrame();
    // The picture is held within the bound: it moves on while paused.
    int moved = -1;
    // A picture held to 12 s has to leave its place once live is further ahead than that. Asking
    // for more than 2 s of frames (50) rules out a picture that was merely late to settle.
    ASSERT_TRUE(waitFor([&] { return (moved = frame()) > paused + 2 * kFps; }, 60000))
        << "the paused picture never moved on";
    EXPECT_TRUE(buffer->isPaused());
    ASSERT_TRUE(waitFor([&] { return full.count() > 0; }, 60000)) << "disk " << buffer->diskBytes();
    // One second of slack, as live runs on between two checks of the bound.
    EXPECT_LE(buffer->delaySeconds(), 12 + 1);

    // The buffer is a file in the cache folder, gone with the channel, and nothing is left.
    const QString folder = cache.filePath("timeshift");
    // The file is unlinked while open: it still has a descriptor, but the folder lists nothing,
    // hidden entries included. Stopping the channel closes the descriptor, and that frees the
    // space.
    EXPECT_EQ(openFilesIn(folder), 1);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    session->stop();
    EXPECT_TRUE(waitFor([&] { return openFilesIn(folder) == 0; }, 10000));
}

// Without probing, start() may have to refuse. Such a refusal is quiet: no stopped signal and no
// file, because the caller is expected to open the channel again and retry.
TEST_P(LiveBuffer, ChannelOpenedWithoutProbingIsOpenedAgainToRecord) {
    play(0);
    QTemporaryDir movies;
    recorder = std::make_unique<Recorder>(*session, movies.filePath("Quorvane"));
    QSignalSpy stopped(recorder.get(), &Recorder::stopped);
    // The recorder decides whether the first opening will do; if so, the block is skipped and
    // recording starts directly.
    if (recorder->needsProbedOpen()) {
        EXPECT_FALSE(recorder->start(QStringLiteral("频道一")));
        EXPECT_EQ(stopped.count(), 0);
        // Holds both when the folder was not made and when it was made but is empty.
        EXPECT_TRUE(QDir(movies.filePath("Quorvane")).isEmpty());
        const int before = frame();
        // The recorder stays on the same session through the second opening; the back buffer is
        // replaced.
        play(0, {}, true);
        // The picture of the channel opened again, not the last one of the first opening.
        ASSERT_TRUE(waitFor([&] { return frame() > before + kFps; }, 30000));
    }
    EXPECT_FALSE(recorder->needsProbedOpen());
    ASSERT_TRUE(recorder->start(QStringLiteral("频道一")));
    // A new QFileInfo for each look, since one object may keep the size it read first.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(recorder->path()).size() > 20000; }, 30000));
    recorder->stop();
}

// Opened with probing from the start, so that recording can begin without a second opening. The
// finished file is then judged by ffprobe and ffmpeg, not by the player.
TEST_P(LiveBuffer, RecordingPlaysToItsEndFromAKeyFrame) {
    play(0, {}, true);
    QTemporaryDir movies;
    recorder = std::make_unique<Recorder>(*session, movies.filePath("Quorvane"));
    QSignalSpy stopped(recorder.get(), &Recorder::stopped);
    ASSERT_TRUE(recorder->start(LiveStation::tsChannelName(0)));
    const QString path = recorder->path();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("直播信号台(TS) ")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".ts")));
    // The text is polled far more often than once a second, so waiting for this exact second does
    // not miss it.
    ASSERT_TRUE(
        waitFor([&] { return recorder->readout() == QStringLiteral("● 录制 00:00:15"); }, 30000));
    recorder->stop();
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }, 10000));
    // The signal carries the notice for the user first and the file's path second.
    EXPECT_EQ(stopped.at(0).at(0).toString(), savedNotice(path));
    EXPECT_EQ(stopped.at(0).at(1).toString(), path);
    const QString probed = runTool(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    // The cut falls on key frames and the text counts whole seconds, so the length may differ by 2
    // s.
    EXPECT_NEAR(probed.trimmed().toDouble(), 15, 2) << probed.toStdString();
    // Decodes the whole file and throws the result away; with errors as the lowest level shown, no
    // output means that nothing failed to decode.
    EXPECT_EQ(
        runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"}).trimmed().toStdString(),
        "");
    // Reads a single video packet; its flags begin with K if it is a key frame, without which a
    // player could not show the start.
    EXPECT_TRUE(
        runTool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags",
                            "-of", "csv=p=0", "-read_intervals", "%+#1", path})
            .startsWith('K'));
}

// The load goes to the same core that is recording, so the file is cut off by the switch and
// stop() comes after it.
TEST_P(LiveBuffer, SwitchingChannelWhileRecordingEndsTheFileCleanly) {
    play(0, {}, true);
    QTemporaryDir movies;
    recorder = std::make_unique<Recorder>(*session, movies.filePath("Quorvane"));
    ASSERT_TRUE(recorder->start(QStringLiteral("频道一")));
    const QString path = recorder->path();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(path).size() > 50000; }, 30000));
    MediaEngine::Opening how;
    how.hlsPlaylist = GetParam().hls;
    // Set up before the load, so that an end caused by the switch is counted together with the one
    // from stop(): they must add up to one signal.
    QSignalSpy stopped(recorder.get(), &Recorder::stopped);
    ASSERT_NE(session->load(url(1), false, how), 0u);
    recorder->stop();
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }, 10000));
    EXPECT_EQ(
        runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"}).trimmed().toStdString(),
        "");
    // The next channel plays.
    ASSERT_TRUE(waitFor([&] { return frame() >= 0; }, 30000));
}

TEST_P(LiveBuffer, UnwritableFolderSaysSoAndThePlayingChannelGoesOn) {
    play(0, {}, true);
    QTemporaryDir home;
    QFile blocker(home.filePath("Videos"));
    // A plain file in the path makes creating the folder fail for every account, root included,
    // which permission bits would not.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder would be
    blocker.close();
    const QString folder = home.filePath("Videos/Quorvane");
    recorder = std::make_unique<Recorder>(*session, folder);
    QSignalSpy stopped(recorder.get(), &Recorder::stopped);
    EXPECT_FALSE(recorder->start(QStringLiteral("频道一")));
    // Unlike the refusal for want of probing, this one is reported through stopped, and before
    // start() returns: there is no wait here.
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), folderUnwritableNotice(folder));
    EXPECT_FALSE(recorder->isRecording());
    const int before = frame();
    ASSERT_TRUE(waitFor([&] { return frame() > before; }, 10000));
}

// Nobody calls stop() in this test: the recorder must notice by itself that writing no longer
// works, end the file and keep what it has.
TEST_P(LiveBuffer, FullDiskStopsTheRecordingKeepsTheFileAndTheChannelPlaysOn) {
    SmallDisk disk;
    // Mounting a tmpfs is not permitted to every account, so the test is skipped there instead of
    // failing.
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs for this account: " << disk.error().toStdString();
    play(0, {}, true);
    recorder = std::make_unique<Recorder>(*session, disk.path("Quorvane"));
    QSignalSpy stopped(recorder.get(), &Recorder::stopped);
    ASSERT_TRUE(recorder->start(QStringLiteral("频道一")));
    const QString path = recorder->path();
    // Enough must be written before the disk is filled, or there would be nothing to play back
    // afterwards.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(path).size() > 100000; }, 30000));
    disk.fill();
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }, 15000)) << "not stopped";
    EXPECT_EQ(stopped.at(0).at(0).toString(), diskFullNotice(path));
    EXPECT_FALSE(recorder->isRecording());
    // What was written plays.
    const QString probed = runTool(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    double seconds = 0;
    // The output may hold more than one line, and some may not be numbers. The last one that
    // parses is used; if none does, seconds stays 0 and the check below fails.
    for (const QString& line : probed.split('\n')) {
        bool ok = false;
        const double value = line.trimmed().toDouble(&ok);
        if (ok) seconds = value;
    }
    EXPECT_GT(seconds, 1) << probed.toStdString();
    EXPECT_TRUE(
        runTool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags",
                            "-of", "csv=p=0", "-read_intervals", "%+#1", path})
            .startsWith('K'));
    const int before = frame();
    ASSERT_TRUE(waitFor([&] { return frame() > before; }, 10000)) << "the channel stopped";
}

TEST_P(LiveBuffer, ControlsFollowTheCoreThatPlaysAndEndARecordingAtTheSwitch) {
    QTemporaryDir movies;
    // The controls ask for the playing core through a function that reads this variable, so
    // assigning it is all it takes to move them to another core. It stays null until the first
    // picture is shown.
    MediaEngine* current = nullptr;
    LiveControls controls([&] { return current; },
                          {BackBufferBounds{}, cache.filePath("timeshift"), movies.path()});
    QSignalSpy notices(&controls, &LiveControls::notice);
    QSignalSpy reopen(&controls, &LiveControls::reopenProbedWanted);
    controls.prepareEngine(session.get());
    MediaEngine::Opening how;
    how.hlsPlaylist = GetParam().hls;
    ASSERT_NE(session->load(url(0), false, how), 0u);
    ASSERT_TRUE(waitFor([&] { return frame() >= 0; }, 30000));
    current = session.get();

    // Opened for a quick join: opened again, probed, and then recorded without another key.
    controls.toggleRecording(QStringLiteral("频道一"));
    // The request for a probed opening comes during toggleRecording(), so it can be checked at
    // once. After the load the recording must start without a second toggle.
    if (reopen.count() > 0) {
        how.probeStreams = true;
        ASSERT_NE(session->load(url(0), false, how), 0u);
    }
    ASSERT_TRUE(waitFor([&] { return controls.isRecording(); }, 30000));
    ASSERT_TRUE(waitFor(
        [&] { return controls.recordingText() == QStringLiteral("● 录制 00:00:03"); }, 30000));

    // Another core takes the next channel, as the player's rack does.
    auto next = std::make_unique<MpvSession>(MpvSession::VideoOutput::None);
    controls.prepareEngine(next.get());
    ASSERT_NE(next->load(url(1), false, how), 0u);
    // Called while current still names the first core, the one with the recording; current moves
    // to the next core afterwards.
    controls.channelChanged();
    current = next.get();
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }, 10000));
    const QString saved = notices.at(0).at(0).toString();
    ASSERT_TRUE(saved.startsWith(QStringLiteral("已保存："))) << saved.toStdString();
    // The prefix is four characters long, the full-width colon included; the path follows.
    const QString path = saved.mid(4);
    EXPECT_TRUE(path.startsWith(movies.path()));
    EXPECT_EQ(
        runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"}).trimmed().toStdString(),
        "");
    EXPECT_EQ(controls.recordingText(), QString());

    // The first core goes; the controls stand on the next one alone.
    session->end();
    session.reset();
    // From here on frame() cannot be used, since it reads the session that has just been dropped.
    // The next core is followed through its own properties.
    ASSERT_TRUE(waitFor([&] { return next->propertyText("time-pos").toDouble() > 1; }, 30000));
    EXPECT_TRUE(controls.togglePause());
    EXPECT_TRUE(
        waitFor([&] { return next->propertyText("pause") == QStringLiteral("yes"); }, 5000));
    // Live runs on during the pause, so the text changes from live to a delay after a while.
    EXPECT_TRUE(
        waitFor([&] { return controls.delayText().startsWith(QStringLiteral("延时 ")); }, 15000));
    EXPECT_TRUE(controls.togglePause());
    // TearDown() knows nothing of this core, which belongs to the test.
    next->end();
}

// The cache file is kept small by opening the channel again, which starts a new file. The request
// is put off while a recording runs and carries whether the picture was behind live.
TEST_P(LiveBuffer, AFilePastItsBoundOpensTheChannelAgainOnceNoRecordingNeedsIt) {
    QTemporaryDir movies;
    MediaEngine* current = nullptr;
    BackBufferBounds small;
    // With 60 s allowed, the byte bound is the one meant to be reached first.
    small.seconds = 60;
    small.bytes = 256 * 1024;
    LiveControls controls([&] { return current; },
                          {small, cache.filePath("timeshift"), movies.path()});
    QSignalSpy notices(&controls, &LiveControls::notice);
    QSignalSpy reopen(&controls, &LiveControls::reopenWanted);
    controls.prepareEngine(session.get());
    MediaEngine::Opening how;
    how.hlsPlaylist = GetParam().hls;
    how.probeStreams = true;
    ASSERT_NE(session->load(url(0), false, how), 0u);
    ASSERT_TRUE(waitFor([&] { return frame() >= 0; }, 30000));
    current = session.get();

    // Opening the channel again would end the file being recorded: it waits for the stop.
    controls.toggleRecording(QStringLiteral("频道一"));
    // Opened with probing, so the recording starts at once and no wait is needed.
    ASSERT_TRUE(controls.isRecording());
    ASSERT_TRUE(waitFor(
        [&] { return controls.recordingText() == QStringLiteral("● 录制 00:00:08"); }, 30000));
    // By now the file is to be past 256 KiB; the request must still be waiting for the recording
    // to stop.
    EXPECT_EQ(reopen.count(), 0);
    controls.toggleRecording(QStringLiteral("频道一"));
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }, 10000));
    ASSERT_TRUE(waitFor([&] { return reopen.count() == 1; }, 10000));
    EXPECT_FALSE(reopen.at(0).at(0).toBool()) << "the picture was live";

    // As the player does: the channel again, a new file. Paused, the part behind goes with it.
    ASSERT_NE(session->load(url(0), false, how), 0u);
    ASSERT_TRUE(waitFor([&] { return frame() >= 0; }, 30000));
    EXPECT_TRUE(controls.togglePause());
    // The count rises to 2 when the file of the second opening passes the bound too.
    ASSERT_TRUE(waitFor([&] { return reopen.count() == 2; }, 30000));
    EXPECT_TRUE(reopen.at(1).at(0).toBool()) << "the picture was behind live";
    // The part behind live goes with the old file, so there is no delay left to show.
    EXPECT_EQ(controls.delayText(), QString());
}

// Runs the tests once on a plain transport stream and once on HLS. The names end up in the test
// names, so they must differ and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Channels, LiveBuffer,
                         ::testing::Values(Kind{"Ts", false}, Kind{"Hls", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
