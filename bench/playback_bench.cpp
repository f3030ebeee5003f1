// Playback cost: what it takes to show a live 720p25 HLS channel in a window of the main
// window's size, and whether big channels keep up. The program's player object (the real
// MediaPlayer, in a process of its own) and the engine's own window (the mpv program, once drawing
// with software GL and once with plain X11 images, its leanest output) play the same local channel
// on the same virtual display, taking turns round by round with a random pause between turns. For
// each turn it prints the CPU seconds of the player's process and of the display server during the
// turn, and the player's peak resident memory; then the median of each over the rounds, and
// the program's figures over the peer's. The program and mpv --vo=x11 also play the channel
// after one switch (onto the same channel, a second in): the program then plays in its second
// engine and keeps the first, mpv plays its playlist's next entry.
//
// Big channels: a 1080p50 H.264 and a 2160p50 HEVC channel (recorded by ffmpeg first, then sent
// live in a loop, by an ffmpeg of each turn's own) play in the program's player and in
// mpv --no-config --vo=x11, turns
// interleaved; each turn's dropped frames (libmpv's frame-drop-count plus
// decoder-frame-drop-count), video decoding errors after the first picture (FFmpeg's
// decoders' error lines: a dropped-frame counter does not see a broken picture) and peak
// memory are printed, and the medians of each kind as
//   dropped frames 1080p50: program N, mpv M
//   decoding errors 1080p50: program N, mpv M
//
// Deinterlacing: a 576i50 MPEG-2 and a 1080i50 H.264 channel (moving pictures from a 50 Hz
// source, woven into interlaced frames), sent live the same way, in the program's player and in
// mpv --no-config --vo=x11 --deinterlace=yes; the medians of each player's CPU as
//   deinterlacing 576i50: cpu program X s/min, mpv Y s/min
//
//   build/bench/bench_playback big [seconds per turn] [rounds]   runs only the big channels.
//   build/bench/bench_playback deinterlacing [seconds per turn] [rounds]   only deinterlacing.
//   build/bench/bench_playback timeshift [rounds] [recording seconds]   only the back buffer and
//   the recorder through the player (timeshift_bench.h).
//   build/bench/bench_playback memory [switches] [rounds]          runs only the memory figures
//   (memory_bench.h): after zapping, idle, and a big catalogue.
//
//   build/bench/bench_playback [seconds per turn, default 20] [rounds, default 3]
//
// Needs Xvfb and the mpv program (scripts/install-deps).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "fixtures/decoding_errors.h"
#include "fixtures/http_test_server.h"
#include "fixtures/live_station.h"
#include "fixtures/player_page_params.h"
#include "median.h"
#include "memory_bench.h"
#include "mpv_ipc.h"
#include "platform/media/player/media_player.h"
#include "timeshift_bench.h"
#include "timeshift_players.h"

namespace {

// The main window's client area, and the player element inside it.
constexpr int kWindowWidth = 425;
constexpr int kWindowHeight = 427;
constexpr int kPlayerSize = 420;
// The peer's window: the player's picture area above its control bar.
constexpr const char* kPeerGeometry = "420x395";

// --- The program's side, run as a child process ------------------------------

// switchOnce: as soon as the channel shows, it is picked again, so that it plays in the
// player's second engine while the first one, which let go of it, stays: what a viewer who has
// switched channels once keeps in memory.
// With BENCH_DROPS_FILE set, the frames dropped so far are written there every half second,
// as "<frame-drop-count> <decoder-frame-drop-count> <decoding errors since the first picture>";
// with BENCH_FILTER_FILE, the engine's video filters (vf: set while it deinterlaces).
int runPlayer(int argc, char** argv, const QString& url, bool switchOnce) {
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale (our users run zh_CN.UTF-8).
    std::setlocale(LC_NUMERIC, "C");
    QWidget window;
    window.setFixedSize(kWindowWidth, kWindowHeight);
    MediaPlayer player(playerPageParams(), &window);
    player.setGeometry(0, 0, kPlayerSize, kPlayerSize);
    window.show();
    QTimer dropReport;
    DecodingErrors errors;
    const QString dropsFile = qEnvironmentVariable("BENCH_DROPS_FILE");
    if (!dropsFile.isEmpty()) {
        QObject::connect(&dropReport, &QTimer::timeout, [&] {
            QFile file(dropsFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
            file.write((player.engineProperty("frame-drop-count") + ' ' +
                        player.engineProperty("decoder-frame-drop-count") + ' ' +
                        QString::number(errors.count()))
                           .toLatin1());
        });
        dropReport.start(500);
    }
    QTimer filterReport;
    const QString filterFile = qEnvironmentVariable("BENCH_FILTER_FILE");
    if (!filterFile.isEmpty()) {
        QObject::connect(&filterReport, &QTimer::timeout, [&] {
            QFile file(filterFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(player.engineProperty("vf").toLatin1());
        });
        filterReport.start(500);
    }
    bool firstPicture = true;
    QObject::connect(&player, &MediaPlayer::playStateChanged, [&](PlayState state) {
        if (state != PlayState::Playing) return;
        if (firstPicture) errors.startCounting();
        firstPicture = false;
        std::fprintf(stderr, "bench_playback: the player shows the channel\n");
        if (switchOnce) {
            switchOnce = false;
            player.setURL(url);
        }
    });
    player.setURL(url);
    return app.exec();
}

// --- The harness ----------------------------------------------------------------

struct Contestant {
    const char* name;
    std::vector<std::string> argv;
};

struct Turn {
    double cpuSeconds = 0;
    double displayCpuSeconds = 0;
    double peakMiB = 0;
    long long droppedFrames = -1;   // big channels only; -1: not known
    long long decodingErrors = -1;  // after the first picture; big channels only
    int deinterlacing = -1;         // at the end, 1 or 0; -1: not known (deinterlacing only)
    bool ok = false;
};

// How a turn's dropped frames are read at its end: from the file the program's player writes,
// or from the mpv program's IPC socket and its log file.
struct DropReport {
    std::string file;
    std::string mpvSocket;
    std::string mpvLog;
    std::string filterFile;  // the program's video filters (mpv is asked through its socket)
};

// The video decoders' error lines in an mpv log file after its first picture.
long long decodingErrorsInMpvLog(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    long long errors = 0;
    bool shown = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.contains("[cplayer] first video frame after restart shown")) shown = true;
        if (!shown) continue;
        const qsizetype level = line.indexOf("][");
        if (level < 0) continue;
        const QByteArray rest = line.mid(level + 2);
        if ((rest.startsWith("e][") || rest.startsWith("f][")) &&
            DecodingErrors::isVideoDecodingError(rest.startsWith('e') ? "error" : "fatal",
                                                 rest.mid(3, rest.indexOf(']', 3) - 3)))
            ++errors;
    }
    return errors;
}

Turn play(const Contestant& who, const VirtualDisplay& display, int seconds, const QString& logFile,
          const QString& runtimeDir, const DropReport& drops = {}) {
    Turn turn;
    const double displayBefore = processCpuSeconds(display.pid());
    std::vector<std::string> env = {"DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb",
                                    "XDG_RUNTIME_DIR=" + runtimeDir.toStdString()};
    if (!drops.file.empty()) {
        std::remove(drops.file.c_str());
        env.push_back("BENCH_DROPS_FILE=" + drops.file);
    }
    if (!drops.filterFile.empty()) {
        std::remove(drops.filterFile.c_str());
        env.push_back("BENCH_FILTER_FILE=" + drops.filterFile);
    }
    const pid_t pid = spawn(who.argv, env, logFile);
    if (pid <= 0) return turn;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (!drops.mpvSocket.empty()) {
        const long long vo = askMpv(drops.mpvSocket, "frame-drop-count");
        const long long decoder = askMpv(drops.mpvSocket, "decoder-frame-drop-count");
        turn.droppedFrames = vo < 0 || decoder < 0 ? -1 : vo + decoder;
        turn.decodingErrors = decodingErrorsInMpvLog(drops.mpvLog);
    } else if (!drops.file.empty()) {
        QFile file(QString::fromStdString(drops.file));
        const QList<QByteArray> counts =
            file.open(QIODevice::ReadOnly) ? file.readAll().split(' ') : QList<QByteArray>();
        turn.droppedFrames =
            counts.size() == 3 ? counts[0].toLongLong() + counts[1].toLongLong() : -1;
        turn.decodingErrors = counts.size() == 3 ? counts[2].toLongLong() : -1;
    }
    if (!drops.filterFile.empty()) {
        QFile file(QString::fromStdString(drops.filterFile));
        if (file.open(QIODevice::ReadOnly)) turn.deinterlacing = !file.readAll().isEmpty();
    } else if (!drops.mpvSocket.empty()) {
        // mpv's deinterlacer gives a picture a field.
        const double shown = std::atof(askMpvJson(drops.mpvSocket, "estimated-vf-fps").c_str());
        const double sent = std::atof(askMpvJson(drops.mpvSocket, "container-fps").c_str());
        if (shown > 0 && sent > 0) turn.deinterlacing = shown > 1.5 * sent;
    }
    siginfo_t info{};
    const bool stillRunning =
        waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    turn.displayCpuSeconds = processCpuSeconds(display.pid()) - displayBefore;
    turn.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    turn.peakMiB = double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    turn.ok = stillRunning;
    return turn;
}

// --- Big channels ------------------------------------------------------------------

// An ffmpeg that sends the recording live, in a loop, to the one player that connects to url.
std::vector<std::string> liveSender(const QString& file, const std::string& url) {
    return {"/usr/bin/ffmpeg",
            "-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-re",
            "-stream_loop",
            "-1",
            "-i",
            file.toStdString(),
            "-c",
            "copy",
            "-f",
            "mpegts",
            "-listen",
            "1",
            url};
}

struct BigChannel {
    const char* name;
    QStringList encoder;  // ffmpeg's video encoder and its settings
    const char* size;
    int noise;                // the strength of the noise over the test picture
    bool interlaced = false;  // the 50 Hz picture woven into 25 interlaced frames
};

// Eight seconds of ffmpeg's test picture with noise on it, so that a frame costs to decode
// about what a broadcast one does, at a broadcast bit rate, with sound.
bool record(const BigChannel& channel, const QString& file) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    QStringLiteral("testsrc2=size=%1:rate=50,noise=alls=%2:allf=t%3")
                        .arg(QLatin1String(channel.size))
                        .arg(channel.noise)
                        .arg(channel.interlaced ? ",tinterlace=mode=interleave_top" : ""),
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "8",
                    "-pix_fmt", "yuv420p"} +
            channel.encoder + QStringList{"-c:a", "aac", "-b:a", "128k", "-f", "mpegts", file});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

int runBigChannels(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                   const QTemporaryDir& work, int seconds, int rounds) {
    const BigChannel channels[] = {
        {"1080p50",
         {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-maxrate", "8M", "-bufsize",
          "8M", "-g", "50", "-keyint_min", "50", "-sc_threshold", "0"},
         "1920x1080",
         8},
        // At a UHD broadcast's bit rate, with more of the picture in noise: two decoder
        // threads make some 25 of its 50 frames a second here.
        {"2160p50",
         {"-c:v", "libx265", "-preset", "superfast", "-b:v", "40M", "-x265-params",
          "log-level=error:keyint=50:min-keyint=50:scenecut=0"},
         "3840x2160",
         16},
    };
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string geometry = std::string("--geometry=") + kPeerGeometry;
    const std::string dropsFile = work.filePath(QStringLiteral("drops")).toStdString();
    const std::string mpvSocket = work.filePath(QStringLiteral("mpv.socket")).toStdString();
    const std::string mpvLog = work.filePath(QStringLiteral("mpv.log")).toStdString();
    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> pauseMs(1000, 2000);
    bool allOk = true;
    std::vector<std::string> summary;
    for (const BigChannel& channel : channels) {
        const QString file = work.filePath(QString::fromLatin1(channel.name) + ".ts");
        std::printf("bench_playback: recording %s (%s)...\n", channel.name, channel.size);
        std::fflush(stdout);
        if (!record(channel, file)) {
            std::fprintf(stderr, "bench_playback: ffmpeg could not record %s\n", channel.name);
            return 1;
        }
        // Each turn gets a channel of its own, sent live by ffmpeg to that one player: a player
        // that decodes too slowly holds the sender back and falls behind, and the frames it
        // cannot show count as dropped. (A live playlist or a shared stream would skip ahead
        // for it, and the frames skipped would count nowhere.)
        const std::string url =
            HttpTestServer::refusedUrl(QStringLiteral("/live.ts")).toStdString();
        const std::vector<std::string> sender = liveSender(file, url);
        const std::vector<Contestant> contestants = {
            {"program (MediaPlayer)", {self, "--player", url}},
            {"mpv --vo=x11",
             {"/usr/bin/mpv", "--no-config", "--vo=x11", geometry,
              "--input-ipc-server=" + mpvSocket, "--log-file=" + mpvLog, url}},
        };
        const DropReport reports[] = {{dropsFile, {}, {}, {}}, {{}, mpvSocket, mpvLog, {}}};
        std::vector<std::vector<Turn>> turns(contestants.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < contestants.size(); ++k) {
                const size_t who = (k + size_t(round)) % contestants.size();
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
                std::remove(mpvLog.c_str());
                const pid_t channelPid = spawn(sender, {}, log);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));  // listening
                const Turn turn =
                    play(contestants[who], display, seconds, log, runtimeDir, reports[who]);
                if (channelPid > 0) {
                    kill(channelPid, SIGTERM);
                    waitpid(channelPid, nullptr, 0);
                }
                turns[who].push_back(turn);
                allOk = allOk && turn.ok && turn.droppedFrames >= 0 && turn.decodingErrors >= 0;
                std::printf(
                    "%s round %d  %-24s dropped %5lld  decoding errors %5lld  cpu %6.2f s  "
                    "peak %6.1f MiB%s\n",
                    channel.name, round + 1, contestants[who].name, turn.droppedFrames,
                    turn.decodingErrors, turn.cpuSeconds, turn.peakMiB,
                    turn.ok ? "" : "  (ended early)");
                std::fflush(stdout);
            }
        }
        double drops[2], errors[2], peaks[2];
        for (size_t who = 0; who < 2; ++who) {
            std::vector<double> d, e, m;
            for (const Turn& turn : turns[who]) {
                d.push_back(double(turn.droppedFrames));
                e.push_back(double(turn.decodingErrors));
                m.push_back(turn.peakMiB);
            }
            drops[who] = median(d);
            errors[who] = median(e);
            peaks[who] = median(m);
        }
        char line[256];
        std::snprintf(line, sizeof line, "dropped frames %s: program %.0f, mpv %.0f", channel.name,
                      drops[0], drops[1]);
        summary.emplace_back(line);
        std::snprintf(line, sizeof line, "decoding errors %s: program %.0f, mpv %.0f", channel.name,
                      errors[0], errors[1]);
        summary.emplace_back(line);
        std::snprintf(line, sizeof line, "peak memory %s: program %.1f MiB, mpv %.1f MiB",
                      channel.name, peaks[0], peaks[1]);
        summary.emplace_back(line);
    }
    for (const std::string& line : summary) std::printf("%s\n", line.c_str());
    if (!allOk) std::printf("some player ended before its time; see %s\n", qPrintable(log));
    return allOk ? 0 : 1;
}

// The CPU of deinterlacing: an interlaced channel sent live to each player in turn, the program
// (which deinterlaces what is flagged interlaced) against mpv with its deinterlacer on.
int runDeinterlacing(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                     const QTemporaryDir& work, int seconds, int rounds) {
    const BigChannel channels[] = {
        {"576i50",
         {"-c:v", "mpeg2video", "-b:v", "5M", "-flags", "+ilme+ildct", "-top", "1", "-g", "12",
          "-aspect", "16:9"},
         "720x576",
         4,
         true},
        {"1080i50",
         {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M", "-maxrate", "8M", "-bufsize",
          "8M", "-flags", "+ildct+ilme", "-x264-params", "tff=1", "-g", "50"},
         "1920x1080",
         8,
         true},
    };
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string geometry = std::string("--geometry=") + kPeerGeometry;
    const std::string filterFile = work.filePath(QStringLiteral("filters")).toStdString();
    const std::string mpvSocket = work.filePath(QStringLiteral("mpv.socket")).toStdString();
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> pauseMs(1000, 2000);
    bool allOk = true;
    std::vector<std::string> summary;
    for (const BigChannel& channel : channels) {
        const QString file = work.filePath(QString::fromLatin1(channel.name) + ".ts");
        std::printf("bench_playback: recording %s (%s)...\n", channel.name, channel.size);
        std::fflush(stdout);
        if (!record(channel, file)) {
            std::fprintf(stderr, "bench_playback: ffmpeg could not record %s\n", channel.name);
            return 1;
        }
        const std::string url =
            HttpTestServer::refusedUrl(QStringLiteral("/live.ts")).toStdString();
        const std::vector<std::string> sender = liveSender(file, url);
        const std::vector<Contestant> contestants = {
            {"program (MediaPlayer)", {self, "--player", url}},
            {"mpv --vo=x11 --deinterlace=yes",
             {"/usr/bin/mpv", "--no-config", "--vo=x11", "--deinterlace=yes", geometry,
              "--input-ipc-server=" + mpvSocket, url}},
        };
        const DropReport reports[] = {{{}, {}, {}, filterFile}, {{}, mpvSocket, {}, {}}};
        std::vector<std::vector<double>> cpu(contestants.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < contestants.size(); ++k) {
                const size_t who = (k + size_t(round)) % contestants.size();
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
                const pid_t channelPid = spawn(sender, {}, log);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));  // listening
                const Turn turn =
                    play(contestants[who], display, seconds, log, runtimeDir, reports[who]);
                if (channelPid > 0) {
                    kill(channelPid, SIGTERM);
                    waitpid(channelPid, nullptr, 0);
                }
                cpu[who].push_back(turn.cpuSeconds * 60.0 / seconds);
                allOk = allOk && turn.ok;
                allOk = allOk && turn.deinterlacing == 1;
                std::printf("%s round %d  %-32s cpu %6.2f s  deinterlacing %s%s\n", channel.name,
                            round + 1, contestants[who].name, turn.cpuSeconds,
                            turn.deinterlacing == 1   ? "on"
                            : turn.deinterlacing == 0 ? "OFF"
                                                      : "unknown",
                            turn.ok ? "" : "  (ended early)");
                std::fflush(stdout);
            }
        }
        char line[256];
        std::snprintf(line, sizeof line, "deinterlacing %s: cpu program %.1f s/min, mpv %.1f s/min",
                      channel.name, median(cpu[0]), median(cpu[1]));
        summary.emplace_back(line);
    }
    for (const std::string& line : summary) std::printf("%s\n", line.c_str());
    if (!allOk) std::printf("some player ended before its time; see %s\n", qPrintable(log));
    return allOk ? 0 : 1;
}

int runBench(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool onlyBig = argc > 1 && std::strcmp(argv[1], "big") == 0;
    const bool onlyMemory = argc > 1 && std::strcmp(argv[1], "memory") == 0;
    const bool onlyDeinterlacing = argc > 1 && std::strcmp(argv[1], "deinterlacing") == 0;
    const bool onlyTimeshift = argc > 1 && std::strcmp(argv[1], "timeshift") == 0;
    const int first = onlyBig || onlyMemory || onlyDeinterlacing ? 2 : 1;
    const int seconds = argc > first ? std::max(5, std::atoi(argv[first])) : 20;
    const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 3;
    if (access("/usr/bin/mpv", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0) {
        std::fprintf(stderr,
                     "bench_playback: needs /usr/bin/mpv and /usr/bin/Xvfb "
                     "(scripts/install-deps)\n");
        return 1;
    }

    QTemporaryDir work;
    // The players' own output, for a look when one of them ended early.
    const QString log =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_playback.log");
    QFile::remove(log);
    const QString runtimeDir = work.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtimeDir);
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    if (onlyBig || onlyMemory || onlyDeinterlacing || onlyTimeshift) {
        VirtualDisplay display(work.filePath(QStringLiteral("xvfb.log")));
        if (!display.ok()) return 1;
        if (onlyTimeshift)
            return runTimeshiftBench(display, log, runtimeDir, work,
                                     argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                                     argc > 3 ? std::max(10, std::atoi(argv[3])) : 60);
        if (onlyDeinterlacing)
            return runDeinterlacing(display, log, runtimeDir, work, seconds, rounds);
        if (onlyMemory)
            return runMemoryBench(display, log, runtimeDir, work,
                                  argc > 2 ? std::max(4, std::atoi(argv[2])) : 100,
                                  argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
        return runBigChannels(display, log, runtimeDir, work, seconds, rounds);
    }

    LiveStation::Options stationOptions;
    stationOptions.hlsChannels = 1;
    stationOptions.tsChannels = 0;
    stationOptions.catalogue = false;
    stationOptions.pictureSize = QStringLiteral("1280x720");
    LiveStation station(stationOptions);
    if (!station.ok()) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    VirtualDisplay display(work.filePath(QStringLiteral("xvfb.log")));
    if (!display.ok()) {
        std::fprintf(stderr, "bench_playback: Xvfb did not start\n");
        return 1;
    }
    // Let the channel's playlist fill to its usual length first.
    std::this_thread::sleep_for(std::chrono::seconds(4));

    const std::string url = station.hlsUrl(0).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string geometry = std::string("--geometry=") + kPeerGeometry;
    const std::vector<Contestant> contestants = {
        {"program (MediaPlayer)", {self, "--player", url}},
        {"program after a switch", {self, "--player-after-switch", url}},
        {"mpv --vo=gpu --gpu-sw=yes",
         {"/usr/bin/mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", geometry, url}},
        {"mpv --vo=x11", {"/usr/bin/mpv", "--no-config", "--vo=x11", geometry, url}},
        // The same channel for a second, then again as the playlist's next entry: the
        // engine's own channel switch.
        {"mpv --vo=x11 after a switch",
         {"/usr/bin/mpv", "--no-config", "--vo=x11", geometry, "--{", "--end=1", url, "--}", url}},
    };
    std::printf(
        "bench_playback: live HLS 1280x720 at 25 fps from %s, %d s per turn, %d rounds, "
        "display %s\n",
        url.c_str(), seconds, rounds, display.display().c_str());

    // A fixed random start, so that runs are comparable; the pauses keep turns from lining up
    // with the encoder's segment cycle.
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> pauseMs(1000, 2000);
    std::vector<std::vector<Turn>> turns(contestants.size());
    for (int round = 0; round < rounds; ++round) {
        // The order rotates round by round: nobody always goes first.
        for (size_t k = 0; k < contestants.size(); ++k) {
            const size_t who = (k + size_t(round)) % contestants.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
            const Turn turn = play(contestants[who], display, seconds, log, runtimeDir);
            turns[who].push_back(turn);
            std::printf("round %d  %-28s cpu %6.2f s  display cpu %6.2f s  peak %6.1f MiB%s\n",
                        round + 1, contestants[who].name, turn.cpuSeconds, turn.displayCpuSeconds,
                        turn.peakMiB, turn.ok ? "" : "  (ended early)");
            std::fflush(stdout);
        }
    }

    std::vector<double> cpu, displayCpu, total, peak;
    for (size_t who = 0; who < contestants.size(); ++who) {
        std::vector<double> c, d, t, m;
        for (const Turn& turn : turns[who]) {
            c.push_back(turn.cpuSeconds);
            d.push_back(turn.displayCpuSeconds);
            t.push_back(turn.cpuSeconds + turn.displayCpuSeconds);
            m.push_back(turn.peakMiB);
        }
        cpu.push_back(median(c));
        displayCpu.push_back(median(d));
        total.push_back(median(t));
        peak.push_back(median(m));
        std::printf(
            "median %-28s cpu %6.2f s  display cpu %6.2f s  together %6.2f s  peak %6.1f "
            "MiB\n",
            contestants[who].name, cpu.back(), displayCpu.back(), total.back(), peak.back());
    }
    std::printf(
        "ratio cpu program / mpv gpu: %.2f (with the display server %.2f; target <= 1.10)\n",
        cpu[0] / cpu[2], total[0] / total[2]);
    std::printf("ratio peak memory program / mpv x11: %.2f (target <= 1.10)\n", peak[0] / peak[3]);
    std::printf("ratio peak memory program after a switch / mpv x11 after a switch: %.2f\n",
                peak[1] / peak[4]);
    bool allOk = true;
    for (const auto& list : turns)
        for (const Turn& turn : list) allOk = allOk && turn.ok;
    if (!allOk) std::printf("some player ended before its time; see %s\n", qPrintable(log));
    const int big = runBigChannels(display, log, runtimeDir, work, seconds, 2);
    const int memory = runMemoryBench(display, log, runtimeDir, work, 100, 1);
    const int deinterlacing = runDeinterlacing(display, log, runtimeDir, work, seconds, 2);
    const int timeshift = runTimeshiftBench(display, log, runtimeDir, work, 3, 60);
    return allOk && big == 0 && memory == 0 && deinterlacing == 0 && timeshift == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--timeshift") == 0) return runTimeshiftPlayer(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--player") == 0)
        return runPlayer(argc, argv, QString::fromLocal8Bit(argv[2]), false);
    if (argc == 3 && std::strcmp(argv[1], "--player-after-switch") == 0)
        return runPlayer(argc, argv, QString::fromLocal8Bit(argv[2]), true);
    if (argc > 4 && std::strcmp(argv[1], "--zap") == 0) {
        QStringList urls;
        for (int i = 4; i < argc; ++i) urls << QString::fromLocal8Bit(argv[i]);
        return runZappingPlayer(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), urls);
    }
    return runBench(argc, argv);
}
