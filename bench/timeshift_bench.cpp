// Back 10 s: the program's player (a shown MediaPlayer, its live controls' step) and libmpv's
// `seek -10` in its own cache with a back buffer of the same size, each in a process of its own
// on a TS channel of the station looping the numbered recording, played 15 s and paused 10 s,
// timed from the call to the first shown picture from 10 s earlier (its frame number); rounds
// alternate who goes first. Recording: the player's recording on a 1080p25 TS channel, its
// process's CPU and resident memory over it, and the file as ffprobe and ffmpeg see it. The
// back buffer's cost while playing live: the same player with player.ini turning it off, each a
// fresh process, on the same channel for the same time.
#include "timeshift_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "child_processes.h"
#include "fixtures/live_station.h"
#include "fixtures/numbered_loop.h"
#include "median.h"

namespace {

constexpr int kBackTimeoutMs = 120000;

using Figures = QMap<QString, QString>;

// A home of the player's own: player.ini, its cache and its recordings stay out of the user's.
QString playerHome(const QTemporaryDir& work, const QString& name, const QString& timeshift) {
    const QString home = work.filePath(QStringLiteral("homes/") + name);
    QDir(home).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/config/quorvane"));
    QFile ini(home + QStringLiteral("/config/quorvane/player.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write(("[timeshift]\n" + timeshift + "\n").toUtf8());
    return home;
}

// One of timeshift_players.h in a process of its own; what it printed.
Figures runPlayer(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                  const QString& home, const QStringList& arguments, int timeoutMs) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(log, QIODevice::Append);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--timeshift")} + arguments);
    Figures figures;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return figures;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            figures.insert(QString::fromUtf8(line.left(space)),
                           QString::fromUtf8(line.mid(space + 1)));
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) figures.clear();
    return figures;
}

double number(const Figures& figures, const char* name) {
    bool ok = false;
    const double value = figures.value(QLatin1String(name)).toDouble(&ok);
    return ok ? value : -1;
}

int backTenSeconds(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                   const QTemporaryDir& work, int rounds) {
    QString error;
    LiveStation::Options options;
    options.hlsChannels = 1;  // the station runs one at least
    options.tsChannels = 1;
    options.catalogue = false;
    options.loopFile = numberedLoop(&error);
    if (options.loopFile.isEmpty()) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(error));
        return 1;
    }
    LiveStation station(options);
    if (!station.ok()) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    const QString home = playerHome(work, QStringLiteral("back"), QStringLiteral("enabled=true"));
    bool ok = true;
    std::vector<double> program, mpv;
    for (int round = 1; round <= rounds; ++round) {
        Figures ours, theirs;
        for (int k = 0; k < 2; ++k) {
            const bool programTurn = (k + round) % 2 == 1;
            const Figures figures = runPlayer(
                display, log, runtimeDir, home,
                {programTurn ? QStringLiteral("back-program") : QStringLiteral("back-mpv"),
                 station.tsUrl(0)},
                kBackTimeoutMs);
            (programTurn ? ours : theirs) = figures;
        }
        program.push_back(number(ours, "ms"));
        mpv.push_back(number(theirs, "ms"));
        ok = ok && program.back() >= 0 && mpv.back() >= 0;
        std::printf(
            "round %d  back 10 s  program %.1f ms (frame %.0f to %.0f)  mpv %.1f ms (frame %.0f "
            "to %.0f)\n",
            round, program.back(), number(ours, "from"), number(ours, "to"), mpv.back(),
            number(theirs, "from"), number(theirs, "to"));
        std::fflush(stdout);
    }
    std::printf("back 10 s in a paused live channel: program %.0f ms, mpv %.0f ms\n",
                median(program), median(mpv));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

int recordingAndBuffer(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                       const QTemporaryDir& work, int seconds) {
    LiveStation::Options options;
    options.hlsChannels = 1;
    options.tsChannels = 1;
    options.catalogue = false;
    options.pictureSize = QStringLiteral("1920x1080");
    LiveStation station(options);
    if (!station.ok()) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    const int timeoutMs = (2 * seconds + 120) * 1000;
    const QString length = QString::number(seconds);
    // With the buffer (its playing is also the reference of the recording), then without.
    const Figures with = runPlayer(
        display, log, runtimeDir,
        playerHome(work, QStringLiteral("with"), QStringLiteral("enabled=true")),
        {QStringLiteral("live-program"), station.tsUrl(0), length, QStringLiteral("1")}, timeoutMs);
    const Figures without = runPlayer(
        display, log, runtimeDir,
        playerHome(work, QStringLiteral("without"), QStringLiteral("enabled=false")),
        {QStringLiteral("live-program"), station.tsUrl(0), length, QStringLiteral("0")}, timeoutMs);
    for (const auto& [name, figures] : {std::pair{"with", &with}, {"without", &without}})
        std::printf("playing %s the back buffer: cpu %.1f s, memory %.1f MiB, cache on disk %s\n",
                    name, number(*figures, "playing_cpu"), number(*figures, "playing_mib"),
                    number(*figures, "on_disk") == 1 ? "yes" : "no");
    const QString file = with.value(QStringLiteral("file"));
    const double fileLength = file.isEmpty() ? -1 : fileSeconds(file);
    const QString complaints = file.isEmpty() ? QString() : decodingComplaints(file);
    const long long errorLines = complaints.isEmpty() ? 0 : complaints.count('\n') + 1;
    std::printf("playing 1080p25 for %d s without recording: cpu program %.1f s\n", seconds,
                number(with, "playing_cpu"));
    std::printf(
        "recording 1080p25 for %d s: cpu program %.1f s, memory %+.1f MiB, file %.1f s "
        "long, decoding errors %lld\n",
        seconds, number(with, "recording_cpu"), number(with, "recording_mib"), fileLength,
        errorLines);
    const double memory = number(with, "playing_mib"),
                 memoryWithout = number(without, "playing_mib");
    std::printf(
        "playing live for %d s with the back buffer: memory program %.1f MiB, without %.1f MiB "
        "(%+.0f %%), cpu %.1f s, without %.1f s\n",
        seconds, memory, memoryWithout, (memory / memoryWithout - 1) * 100,
        number(with, "playing_cpu"), number(without, "playing_cpu"));
    std::fflush(stdout);
    return fileLength > 0 && memoryWithout > 0 && number(with, "on_disk") == 1 &&
                   number(without, "on_disk") == 0
               ? 0
               : 1;
}

}  // namespace

int runTimeshiftBench(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                      const QTemporaryDir& work, int rounds, int recordSeconds) {
    std::printf("bench_playback: back buffer and recording, %d rounds, %d s\n", rounds,
                recordSeconds);
    std::fflush(stdout);
    const int back = backTenSeconds(display, log, runtimeDir, work, rounds);
    const int recording = recordingAndBuffer(display, log, runtimeDir, work, recordSeconds);
    return back == 0 && recording == 0 ? 0 : 1;
}
