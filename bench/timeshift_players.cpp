/*
 * Runs one timed session of a player in its own process and prints the figures. runTimeshiftPlayer
 * picks the session from the mode word. The two step-back sessions take the same course (play,
 * pause, note the frame number, ask for the step, poll the shown picture) and share one test of
 * arrival, so their times can be compared. The live session takes processor and memory readings
 * around waits that keep the Qt event loop running, since the player and the sampling timer both
 * depend on it.
 */
#include "timeshift_players.h"

#include <mpv/client.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixtures/frame_number.h"
#include "fixtures/numbered_loop.h"
#include "fixtures/player_page_params.h"
#include "median.h"
#include "platform/media/engine/audio_output.h"
#include "platform/media/picture/shown_picture.h"
#include "platform/media/player/media_player.h"
#include "platform/media/timeshift/live_controls.h"

namespace {

constexpr int kPlayMs = 15000;
constexpr int kPausedMs = 10000;
constexpr int kSettleMs = 10000;
constexpr int kStepSeconds = 10;
constexpr int kLoopFrames = kNumberedLoopSeconds * kNumberedFps;
// A keyframe seek lands up to a second before its target (a key frame a second).
constexpr int kLandingFrames = kNumberedFps;
constexpr int kTimeoutMs = 30000;

// User and system time of all the process's threads together, so the player library's own threads
// count too. Callers use only the difference of two readings.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel gives this figure in kB: "VmRSS:   204800 kB" loses its first six characters, is
// trimmed, and its first word divided by 1024 gives 200. An unreadable file or a missing line
// gives 0.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void report(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
    // Flushed line by line, so a reader on a pipe has each figure even if the process dies later.
    std::fflush(stdout);
}

// Whether a frame is the one 10 s before the paused one; the loop's numbers start again at 0.
bool isTenSecondsBack(int frame, int paused) {
    // A negative number means that no frame number could be read.
    if (frame < 0 || paused < 0) return false;
    // The remainder of a negative number is negative in C++, hence the second addition and
    // remainder. With 25 frames a second and a loop of 1500, paused at 100 gives -150, which
    // becomes 1350.
    const int target =
        ((paused - kStepSeconds * kNumberedFps) % kLoopFrames + kLoopFrames) % kLoopFrames;
    // The distance is taken the shorter way round the loop: in a loop of 1500, frame 1490 against
    // target 5 gives 1485 forwards but 15 backwards, and 15 counts.
    const int off = ((frame - target) % kLoopFrames + kLoopFrames) % kLoopFrames;
    return std::min(off, kLoopFrames - off) <= kLandingFrames;
}

// The player as the main window holds it: its element in a window of the window's size.
struct ShownPlayer {
    ShownPlayer() : player(playerPageParams(), &window) {
        window.setFixedSize(425, 427);
        player.setGeometry(0, 0, 420, 420);
        window.show();
    }
    int frame() const { return frameNumberIn(player.shownPicture()); }
    // The two waits run one after the other, each with its own timeout, so a failure can take
    // twice kTimeoutMs to come back.
    bool play(const QString& url) {
        player.setURL(url);
        return QTest::qWaitFor([&] { return player.playState() == PlayState::Playing; },
                               kTimeoutMs) &&
               QTest::qWaitFor([&] { return !player.shownPicture().isNull(); }, kTimeoutMs);
    }

    // Declared before the player, which takes its address as parent. Members are destroyed in
    // reverse order, so the player goes first and detaches itself; the other way round the window
    // would delete a child it does not own.
    QWidget window;
    MediaPlayer player;
};

int backProgram(const QString& url) {
    ShownPlayer shown;
    if (!shown.play(url) || !QTest::qWaitFor([&] { return shown.frame() >= 0; }, kTimeoutMs)) {
        std::fprintf(stderr, "bench_playback: the player shows no numbered picture\n");
        return 1;
    }
    QTest::qWait(kPlayMs);
    if (!shown.player.togglePause()) return 1;
    QTest::qWait(kPausedMs);
    // Read at the end of the pause, once the picture has stopped moving.
    const int paused = shown.frame();
    QElapsedTimer clock;
    // Started before the step, so the time spent inside the call itself counts.
    clock.start();
    shown.player.liveControls()->step(-kStepSeconds);
    int frame = -1;
    while (clock.elapsed() < kTimeoutMs) {
        // Polls without sleeping, so the arrival is not rounded up to a timer tick.
        QCoreApplication::processEvents();
        frame = shown.frame();
        if (isTenSecondsBack(frame, paused)) break;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    report("from", paused);
    report("to", frame);
    // The loop also ends on timeout, so the frame is tested again; -1 stands for a step that never
    // arrived.
    report("ms", isTenSecondsBack(frame, paused) ? ms : -1);
    return 0;
}

// A timeout of 0 makes the wait return at once, with MPV_EVENT_NONE when the queue is empty.
void drain(mpv_handle* mpv) {
    while (mpv_wait_event(mpv, 0)->event_id != MPV_EVENT_NONE) {
    }
}

// An event ends a wait early, so the clock decides when to stop; the events are dropped.
void idle(mpv_handle* mpv, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) mpv_wait_event(mpv, 0.1);
}

int backMpv(const QString& url) {
    mpv_handle* mpv = mpv_create();
    if (!mpv) return 1;
    // Its window on the display, a back buffer of the program's size in its own cache.
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"vo", "x11"},
                                      {"geometry", "420x395"},
                                      {"cache", "yes"},
                                      {"force-seekable", "yes"},
                                      {"demuxer-max-back-bytes", "1GiB"},
                                      {"demuxer-max-bytes", "1GiB"},
                                      {"cache-secs", "1830"}})
        mpv_set_option_string(mpv, name, value);
    if (audioOutputForThisMachine() == QLatin1String("null"))
        mpv_set_option_string(mpv, "ao", "null");
    if (mpv_initialize(mpv) < 0) return 1;
    // Kept in a variable because the command array points into its buffer.
    const QByteArray address = url.toUtf8();
    const char* load[] = {"loadfile", address.constData(), nullptr};
    mpv_command(mpv, load);
    QElapsedTimer waited;
    waited.start();
    while (frameNumberIn(shownPicture(mpv)) < 0 && waited.elapsed() < kTimeoutMs)
        mpv_wait_event(mpv, 0.05);
    idle(mpv, kPlayMs);
    mpv_set_property_string(mpv, "pause", "yes");
    idle(mpv, kPausedMs);
    const int paused = frameNumberIn(shownPicture(mpv));
    QElapsedTimer clock;
    clock.start();
    const char* seek[] = {"seek", "-10", nullptr};
    // Asynchronous, so the loop below is already looking at pictures while the seek runs.
    mpv_command_async(mpv, 0, seek);
    int frame = -1;
    while (clock.elapsed() < kTimeoutMs) {
        drain(mpv);
        frame = frameNumberIn(shownPicture(mpv));
        if (isTenSecondsBack(frame, paused)) break;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    mpv_terminate_destroy(mpv);
    report("from", paused);
    report("to", frame);
    report("ms", isTenSecondsBack(frame, paused) ? ms : -1);
    return 0;
}

// Runs the events for ms, reading the resident memory once a second: the median of those.
double playFor(int ms) {
    // Declared before the timer, whose handler writes into it by reference.
    std::vector<double> readings;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { readings.push_back(residentMiB()); });
    sample.start(1000);
    QTest::qWait(ms);
    return median(readings);
}

int liveProgram(const QString& url, int seconds, bool record) {
    ShownPlayer shown;
    if (!shown.play(url)) {
        std::fprintf(stderr, "bench_playback: the player shows no picture\n");
        return 1;
    }
    // Keeps the cost of opening the channel out of the figures.
    QTest::qWait(kSettleMs);
    const double playingCpu = cpuSeconds();
    report("playing_mib", playFor(seconds * 1000));
    report("playing_cpu", cpuSeconds() - playingCpu);
    // What player.ini made of the core: its demuxer cache on disk is the back buffer.
    report("on_disk",
           shown.player.engineProperty(QStringLiteral("cache-on-disk")) == QLatin1String("yes")
               ? 1
               : 0);
    if (!record) return 0;
    LiveControls* live = shown.player.liveControls();
    QString notice;
    QObject::connect(live, &LiveControls::notice, [&](const QString& text) { notice = text; });
    // A channel opened without probing is opened again first; the recording is what follows.
    live->toggleRecording(QStringLiteral("1080p25"));
    if (!QTest::qWaitFor([&] { return live->isRecording(); }, kTimeoutMs)) {
        std::fprintf(stderr, "bench_playback: the recording did not start\n");
        return 1;
    }
    // Taken only once recording is under way, so reopening the channel is not charged to it.
    const double cpuBefore = cpuSeconds();
    const double memoryBefore = residentMiB();
    QTest::qWait(seconds * 1000);
    report("recording_cpu", cpuSeconds() - cpuBefore);
    // The difference of two single readings, so it can be negative.
    report("recording_mib", residentMiB() - memoryBefore);
    live->toggleRecording(QStringLiteral("1080p25"));
    if (!QTest::qWaitFor([&] { return !notice.isEmpty(); }, kTimeoutMs)) return 1;
    const QDir movies(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) +
                      QStringLiteral("/Quorvane"));
    // QDir::Time puts the most recently modified file first, which is taken as the recording.
    const QStringList files = movies.entryList(QDir::Files, QDir::Time);
    if (files.isEmpty()) return 1;
    std::printf("file %s\n", qPrintable(movies.filePath(files.first())));
    return 0;
}

}  // namespace

int runTimeshiftPlayer(int argc, char** argv) {
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString url = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // Handled before any QApplication exists: this session pumps mpv's events itself and needs no
    // Qt event loop.
    if (mode == QLatin1String("back-mpv")) {
        std::setlocale(LC_NUMERIC, "C");
        return backMpv(url);
    }
    // On Unix this constructor adopts the environment's locale, so the numeric locale has to be
    // set after it.
    QApplication app(argc, argv);
    // The program's own name, so that player.ini and the folders are where it looks for them
    // (under the benchmark's own home).
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    // libmpv refuses a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    if (mode == QLatin1String("back-program")) return backProgram(url);
    if (mode == QLatin1String("live-program") && argc > 5)
        return liveProgram(url, std::atoi(argv[4]), std::atoi(argv[5]) != 0);
    std::fprintf(stderr, "bench_playback: unknown player %s\n", qPrintable(mode));
    return 2;
}
