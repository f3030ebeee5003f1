// Back 10 s: the program's back buffer (a relative exact seek in the demuxer cache on disk)
// and libmpv's `seek -10` in its own cache with a back buffer of the same size, each on a TS
// channel of the station played 15 s and paused 10 s, timed from the command to the core's
// playback restart; the median of the rounds. Recording: the program's recorder on a 1080p25
// TS channel, the process's CPU and resident memory over the recording, and the file as
// ffprobe and ffmpeg see it.
#include "timeshift_bench.h"

#include <mpv/client.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <vector>

#include "fixtures/live_station.h"
#include "median.h"
#include "platform/media/engine/mpv_session.h"
#include "platform/media/recording/recorder.h"
#include "platform/media/timeshift/back_buffer.h"

namespace {

constexpr int kPlayMs = 15000;
constexpr int kPausedMs = 10000;

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

QString tool(const QString& program, const QStringList& arguments, bool errors) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(600000);
    return QString::fromUtf8(errors ? p.readAllStandardError() : p.readAllStandardOutput());
}

// The program: its back buffer on a core as the player sets one up.
double programBack(const QString& url, const QString& cacheFolder) {
    MpvSession session(MpvSession::VideoOutput::None);
    BackBuffer buffer(session, BackBufferBounds{}, cacheFolder);
    buffer.prepareEngine();
    session.load(url, false, {});
    wait(kPlayMs);
    buffer.setPaused(true);
    wait(kPausedMs);
    buffer.refresh();
    wait(600);
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&session, &MediaEngine::playbackRestarted, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    buffer.step(-10);
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    session.end();
    return ms;
}

// libmpv alone: its demuxer cache in memory with a back buffer of the same size.
double mpvBack(const QString& url) {
    mpv_handle* mpv = mpv_create();
    if (!mpv) return -1;
    for (const auto& [name, value] : {std::pair{"config", "no"},
                                      {"vo", "null"},
                                      {"ao", "null"},
                                      {"cache", "yes"},
                                      {"force-seekable", "yes"},
                                      {"demuxer-max-back-bytes", "1GiB"},
                                      {"demuxer-max-bytes", "1GiB"},
                                      {"cache-secs", "1830"}})
        mpv_set_option_string(mpv, name, value);
    mpv_initialize(mpv);
    const QByteArray address = url.toUtf8();
    const char* load[] = {"loadfile", address.constData(), nullptr};
    mpv_command(mpv, load);
    QElapsedTimer played;
    played.start();
    while (played.elapsed() < kPlayMs) mpv_wait_event(mpv, 0.1);
    mpv_set_property_string(mpv, "pause", "yes");
    while (played.elapsed() < kPlayMs + kPausedMs) mpv_wait_event(mpv, 0.1);
    QElapsedTimer clock;
    clock.start();
    const char* seek[] = {"seek", "-10", nullptr};
    mpv_command_async(mpv, 0, seek);
    double ms = -1;
    while (clock.elapsed() < 10000) {
        const mpv_event* event = mpv_wait_event(mpv, 0.1);
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    mpv_terminate_destroy(mpv);
    return ms;
}

}  // namespace

int runTimeshiftBench(int rounds, int recordSeconds) {
    // libmpv refuses a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir work;
    {
        LiveStation::Options options;
        options.hlsChannels = 1;  // the station runs one at least
        options.tsChannels = 1;
        options.catalogue = false;
        LiveStation station(options);
        if (!station.ok()) {
            std::fprintf(stderr, "bench_playback: %s\n", qPrintable(station.errorString()));
            return 1;
        }
        std::vector<double> program, mpv;
        for (int round = 1; round <= rounds; ++round) {
            program.push_back(programBack(station.tsUrl(0), work.filePath("cache")));
            mpv.push_back(mpvBack(station.tsUrl(0)));
            std::printf("round %d  back 10 s  program %.1f ms  mpv %.1f ms\n", round,
                        program.back(), mpv.back());
        }
        std::printf("back 10 s in a paused live channel: program %.0f ms, mpv %.0f ms\n",
                    median(program), median(mpv));
    }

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
    MpvSession session(MpvSession::VideoOutput::None);
    BackBuffer buffer(session, BackBufferBounds{}, work.filePath("cache"));
    buffer.prepareEngine();
    MediaEngine::Opening how;
    how.probeStreams = true;  // see Recorder::needsProbedOpen
    session.load(station.tsUrl(0), false, how);
    wait(8000);
    // The same time without recording, for a reference.
    const double playingCpuBefore = cpuSeconds();
    wait(recordSeconds * 1000);
    std::printf("playing 1080p25 for %d s without recording: cpu program %.1f s\n", recordSeconds,
                cpuSeconds() - playingCpuBefore);
    Recorder recorder(session, work.filePath("Quorvane"));
    QString path;
    QObject::connect(&recorder, &Recorder::stopped,
                     [&](const QString&, const QString& file) { path = file; });
    const double cpuBefore = cpuSeconds();
    const double memoryBefore = residentMiB();
    if (!recorder.start(QStringLiteral("1080p25"))) {
        std::fprintf(stderr, "bench_playback: the recorder did not start\n");
        return 1;
    }
    wait(recordSeconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double memory = residentMiB() - memoryBefore;
    recorder.stop();
    for (int i = 0; i < 100 && path.isEmpty(); ++i) wait(100);
    session.end();
    const double length =
        tool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
             false)
            .trimmed()
            .toDouble();
    const QString errors = tool("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"}, true);
    const long long errorLines = errors.trimmed().isEmpty() ? 0 : errors.trimmed().count('\n') + 1;
    std::printf(
        "recording 1080p25 for %d s: cpu program %.1f s, memory %+.1f MiB, file %.1f s "
        "long, decoding errors %lld\n",
        recordSeconds, cpu, memory, length, errorLines);
    return 0;
}
