// Channel switching: the time from asking for another channel until its first
// frame is shown, onto a local live HLS channel and onto a local live
// MPEG-TS-over-HTTP channel. The program's player object and a bare libmpv
// with its default options take turns switch by switch (A B A B) against the
// same station, each after a random pause of one to two seconds (a fixed
// random start, so runs compare), so that switches land anywhere in the
// key-frame cycle. Both decode audio (into a null output where the machine
// has no sound device). Figures are given per kind of stream, never pooled.
//
// Beside the switch times: the longest the UI thread's event loop was held up
// (a 10 ms timer's lateness) while the player switched, and while it was
// driven hard: rapid switches, stops, dead addresses and its teardown.
//
//   build/bench/bench_channel_switch [switches onto each kind]   (default 30)
#include <mpv/client.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "bare_mpv.h"
#include "child_processes.h"
#include "corpus.h"
#include "fixtures/http_test_server.h"
#include "fixtures/live_station.h"
#include "median.h"
#include "platform/media/engine/audio_output.h"
#include "platform/media/player/media_player.h"
#include "window_switches.h"

namespace {

constexpr int kFrameTimeoutMs = 20000;
// The station encodes one key frame a second.
constexpr double kKeyFrameIntervalMs = 1000;
constexpr int kRapidSwitches = 300;

// The longest lateness of a 10 ms timer while armed: how long the event loop
// could not run.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double elapsed = clock_.nsecsElapsed() / 1e6;
            clock_.restart();
            if (armed_) longest_ = std::max(longest_, elapsed - 10);
        });
        clock_.start();
        timer_.start();
    }
    void arm() {
        clock_.restart();
        armed_ = true;
    }
    void disarm() { armed_ = false; }
    double longestMs() const { return longest_; }
    void reset() { longest_ = 0; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    bool armed_ = false;
    double longest_ = 0;
};

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// One switch through the player object: setURL until it plays.
std::optional<double> switchPlayer(MediaPlayer& player, const QString& url) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection =
        QObject::connect(&player, &MediaPlayer::playStateChanged, &loop, [&](PlayState state) {
            if (state == PlayState::Playing) loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    player.setURL(url);
    timeout.start(kFrameTimeoutMs);
    if (player.playState() != PlayState::Playing) loop.exec();
    QObject::disconnect(connection);
    if (player.playState() != PlayState::Playing) return std::nullopt;
    return clock.nsecsElapsed() / 1e6;
}

// The switches one side made onto one kind of stream.
struct Figures {
    std::vector<double> ms;
    int failures = 0;

    double median() const { return ::median(ms); }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void printSide(const char* who, const Figures& f) {
    std::printf("  %-26s median %7.1f ms   min-max %7.1f - %7.1f ms   (%zu switches, %d failed)\n",
                who, f.median(), f.min(), f.max(), f.ms.size(), f.failures);
}

// Drives the player as hard as a user holding the arrow key would: a switch
// every 20 ms, across playing channels, a dead address, a stop, then a player
// torn down while it opens. Returns the longest stall.
double hardDrivingStall(const QString urls[2], StallMeter& meter) {
    HttpTestServer deadServer;
    const QString dead[] = {HttpTestServer::refusedUrl("/x.ts"), deadServer.url("/missing.m3u8")};
    meter.reset();
    meter.arm();
    {
        MediaPlayer player({{"autoStart", "-1"}, {"uiMode", "none"}});
        player.resize(420, 420);
        for (int i = 0; i < kRapidSwitches; ++i) {
            switch (i % 5) {
                case 3:
                    player.setURL(dead[i % 2]);
                    break;
                case 4:
                    player.setURL(QString());
                    break;
                default:
                    player.setURL(urls[i % 2]);
                    break;
            }
            runEventsFor(20);
        }
        player.setURL(urls[1]);
        runEventsFor(300);
    }  // torn down while the last channel opens
    runEventsFor(500);
    meter.disarm();
    return meter.longestMs();
}

}  // namespace

// The switches in real windows, in a process of its own on a virtual X display; its lines
// are printed as they come.
int windowSwitches(const QString& hlsUrl, const QString& tsUrl, const QString& tsRecording,
                   int perKind) {
    QTemporaryDir work;
    VirtualDisplay display(work.filePath(QStringLiteral("xvfb.log")));
    if (!display.ok()) {
        std::fprintf(stderr, "bench: Xvfb did not start\n");
        return 1;
    }
    const QString runtime = work.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--in-window"), hlsUrl, tsUrl, tsRecording, QString::number(perKind)});
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        const QByteArray out = child.readAllStandardOutput();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    }
    const QByteArray rest = child.readAllStandardOutput();
    std::fwrite(rest.constData(), 1, size_t(rest.size()), stdout);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--in-window") == 0)
        return runWindowSwitches(argc, argv, QString::fromLocal8Bit(argv[2]),
                                 QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                 std::max(2, std::atoi(argv[5])));
    // No window needed: the player decodes with vo=null there, as does the peer.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program keeps no channel it left here: each switch opens its channel.
    qputenv("QUORVANE_KEEP_CHANNEL_SECONDS", "0");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int perKind = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;

    LiveStation station;
    if (!station.ok()) {
        std::fprintf(stderr, "bench: the station did not start: %s\n",
                     qPrintable(station.errorString()));
        return 1;
    }
    const char* kinds[2] = {"HLS", "MPEG-TS"};
    const QString urls[2] = {station.hlsUrl(0), station.tsUrl(0)};
    std::printf("%d switches onto each of %s and %s per side, A B A B, random 1-2 s pauses\n",
                perKind, qPrintable(urls[0]), qPrintable(urls[1]));
    std::printf("audio output: %s\n", qPrintable(audioOutputForThisMachine()));

    MediaPlayer player({{"autoStart", "-1"}, {"uiMode", "none"}});
    player.resize(420, 420);
    BareMpv bare(BareMpv::Options{{"vo", "null"}});
    if (!bare.ok()) {
        std::fprintf(stderr, "bench: libmpv could not be started\n");
        return 1;
    }
    StallMeter meter;

    // Each side first opens the channel it will switch away from.
    int openFailures = 0;
    if (!switchPlayer(player, urls[1])) ++openFailures;
    if (!bare.switchTo(urls[1])) ++openFailures;

    std::mt19937 random(20261230u);  // a fixed random start: runs compare
    std::uniform_int_distribution<int> pauseMs(1000, 2000);
    Figures ours[2], peer[2];
    for (int i = 0; i < 2 * perKind; ++i) {
        const int kind = i % 2;
        meter.arm();
        runEventsFor(pauseMs(random));
        if (const auto ms = switchPlayer(player, urls[kind]))
            ours[kind].ms.push_back(*ms);
        else
            ++ours[kind].failures;
        runEventsFor(pauseMs(random));
        // The peer's switch holds the thread in mpv_wait_event: not the
        // player's stall.
        meter.disarm();
        if (const auto ms = bare.switchTo(urls[kind]))
            peer[kind].ms.push_back(*ms);
        else
            ++peer[kind].failures;
    }
    const double switchStall = meter.longestMs();
    player.setURL(QString());
    const double hardStall = hardDrivingStall(urls, meter);

    for (int kind = 0; kind < 2; ++kind) {
        std::printf("onto %s\n", kinds[kind]);
        printSide("player object (quorvane)", ours[kind]);
        printSide("libmpv, default options", peer[kind]);
        if (peer[kind].median() > 0)
            std::printf("  ratio player / defaults: %.2f\n",
                        ours[kind].median() / peer[kind].median());
    }
    // A joiner of a live MPEG-TS stream waits on average half a key-frame
    // interval for its first key frame, then decodes it. An HLS join starts on
    // a key frame, so the faster side's median bounds what opening and
    // decoding cost.
    const double floorMs = kKeyFrameIntervalMs / 2 + std::min(ours[0].median(), peer[0].median());
    std::printf(
        "MPEG-TS floor (half the key-frame interval + the HLS join): %.1f ms; "
        "player / floor: %.2f\n",
        floorMs, ours[1].median() / floorMs);
    std::printf(
        "longest UI stall: %.1f ms during the measured switches, %.1f ms during %d rapid "
        "switches, stops, dead addresses and teardown\n",
        switchStall, hardStall, kRapidSwitches);
    const bool failed = openFailures || ours[0].failures || ours[1].failures || peer[0].failures ||
                        peer[1].failures;
    std::fflush(stdout);
    // In the window the MPEG-TS channel is a real one: 1080p25 H.264 at 6 Mbit/s, key frames of
    // 250-550 KB, sent in a loop by a station of its own.
    const QString recording = corpusRecording(QStringLiteral("h264-1080p25-ffmpeg.ts"));
    if (recording.isEmpty()) return 1;
    LiveStation::Options big;
    big.hlsChannels = 1;
    big.tsChannels = 1;
    big.catalogue = false;
    big.loopFile = recording;
    LiveStation bigStation(big);
    if (!bigStation.ok()) {
        std::fprintf(stderr, "bench: the 1080p station did not start: %s\n",
                     qPrintable(bigStation.errorString()));
        return 1;
    }
    const int inWindow = windowSwitches(urls[0], bigStation.tsUrl(0), recording, perKind);
    return failed ? 2 : inWindow;
}
