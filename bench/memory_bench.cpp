#include "memory_bench.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "fixtures/http_test_server.h"
#include "fixtures/live_station.h"
#include "fixtures/player_page_params.h"
#include "median.h"
#include "mpv_ipc.h"
#include "platform/media/player/media_player.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSwitchIntervalMs = 1500;
// After the last switch: the channel left is kept for 10 s by default, and its core stops a
// moment after; the first figure is taken once that is over.
constexpr auto kAfterZapping = 13s;
// The window up, the catalogue read and the main list filled.
constexpr auto kSettle = 12s;
constexpr int kCatalogueChannels = 100000;

constexpr const char* kPeerGeometry = "--geometry=420x395";

double residentMiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

bool alive(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::vector<std::string> displayEnv(const VirtualDisplay& display, const QString& runtimeDir) {
    return {"DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb",
            "XDG_RUNTIME_DIR=" + runtimeDir.toStdString()};
}

// --- After zapping ------------------------------------------------------------------

// Resident memory is sampled every second. glibc hands freed memory back in steps (a heap's
// top is trimmed once its free part passes a threshold that grows with the blocks seen), so a
// player's memory climbs and drops by some MiB while it plays: single readings would catch it
// anywhere on that saw. The medians of whole minutes compare; their difference says whether
// memory keeps growing.
struct Zapped {
    double atRest = -1;       // MiB, median of the first minute once the channel left went
    double minuteLater = -1;  // MiB, median of the minute after that
    double lowest = -1, highest = -1;
};

Zapped watchAfterZapping(pid_t pid) {
    Zapped z;
    std::this_thread::sleep_for(kAfterZapping);
    std::vector<double> minutes[2];
    for (std::vector<double>& minute : minutes)
        for (int second = 0; second < 60 && alive(pid); ++second) {
            minute.push_back(residentMiB(pid));
            std::this_thread::sleep_for(1s);
        }
    if (minutes[1].size() < 60) return z;
    z.atRest = median(minutes[0]);
    z.minuteLater = median(minutes[1]);
    std::vector<double> all = minutes[0];
    all.insert(all.end(), minutes[1].begin(), minutes[1].end());
    z.lowest = *std::min_element(all.begin(), all.end());
    z.highest = *std::max_element(all.begin(), all.end());
    return z;
}

Zapped zapProgram(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                  const QTemporaryDir& work, int switches, const std::vector<std::string>& urls) {
    const std::string marker = work.filePath(QStringLiteral("zapped")).toStdString();
    std::remove(marker.c_str());
    std::vector<std::string> args = {QCoreApplication::applicationFilePath().toStdString(), "--zap",
                                     std::to_string(kSwitchIntervalMs), std::to_string(switches)};
    args.insert(args.end(), urls.begin(), urls.end());
    std::vector<std::string> env = displayEnv(display, runtimeDir);
    env.push_back("BENCH_ZAPPED_FILE=" + marker);
    const pid_t pid = spawn(args, env, log);
    if (pid <= 0) return {};
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kSwitchIntervalMs) * (switches + 20);
    while (access(marker.c_str(), F_OK) != 0 && alive(pid) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    const Zapped z = access(marker.c_str(), F_OK) == 0 ? watchAfterZapping(pid) : Zapped{};
    end(pid);
    return z;
}

Zapped zapMpv(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
              const QTemporaryDir& work, int switches, const std::vector<std::string>& urls) {
    const std::string socket = work.filePath(QStringLiteral("zap.socket")).toStdString();
    const pid_t pid = spawn({"/usr/bin/mpv", "--no-config", "--vo=x11", kPeerGeometry, "--idle=yes",
                             "--force-window=yes", "--input-ipc-server=" + socket},
                            displayEnv(display, runtimeDir), log);
    if (pid <= 0) return {};
    for (int i = 0; i < 100 && askMpv(socket, "pid") < 0; ++i) std::this_thread::sleep_for(100ms);
    bool ok = true;
    for (int i = 0; i <= switches && ok; ++i) {
        ok = tellMpv(socket, {"loadfile", urls[size_t(i) % urls.size()]});
        std::this_thread::sleep_for(std::chrono::milliseconds(kSwitchIntervalMs));
    }
    const Zapped z = ok ? watchAfterZapping(pid) : Zapped{};
    end(pid);
    return z;
}

// --- The cost of keeping the channel left --------------------------------------------

struct Usage {
    double cpuSeconds = 0;
    double bytesRead = 0;  // received on the connections open at the time
};

// What the process's open TCP connections have received so far (ss's bytes_received): a
// channel sent over one long connection, as an MPEG-TS one is, counts while it is open.
double socketBytesReceived(pid_t pid) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tinpH")});
    if (!ss.waitForFinished(5000)) return 0;
    const QList<QByteArray> lines = ss.readAllStandardOutput().split('\n');
    const QByteArray owner = "pid=" + QByteArray::number(pid) + ",";
    double total = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].contains(owner)) continue;
        const qsizetype at = lines[i + 1].indexOf("bytes_received:");
        if (at >= 0) total += lines[i + 1].mid(at + 15).split(' ').first().toDouble();
    }
    return total;
}

Usage usageOf(pid_t pid) { return {processCpuSeconds(pid), socketBytesReceived(pid)}; }

// One switch from a to b, then the player's CPU and reading a second over the seconds in
// which the channel left is kept (or would be).
Usage afterOneSwitch(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                     const QTemporaryDir& work, const std::string& a, const std::string& b,
                     int keepSeconds) {
    const std::string marker = work.filePath(QStringLiteral("switched")).toStdString();
    std::remove(marker.c_str());
    std::vector<std::string> env = displayEnv(display, runtimeDir);
    env.push_back("BENCH_ZAPPED_FILE=" + marker);
    env.push_back("QUORVANE_KEEP_CHANNEL_SECONDS=" + std::to_string(keepSeconds));
    // The switch comes 3 s after a starts, the marker 3 s after the switch.
    const pid_t pid =
        spawn({QCoreApplication::applicationFilePath().toStdString(), "--zap", "3000", "1", a, b},
              env, log);
    if (pid <= 0) return {};
    for (int i = 0; i < 200 && access(marker.c_str(), F_OK) != 0 && alive(pid); ++i)
        std::this_thread::sleep_for(100ms);
    constexpr double kSeconds = 5;  // 3 to 8 s after the switch: within the 10 s kept
    const Usage from = usageOf(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const Usage to = usageOf(pid);
    const bool ok = alive(pid) && access(marker.c_str(), F_OK) == 0;
    end(pid);
    if (!ok) return {-1, -1};
    return {(to.cpuSeconds - from.cpuSeconds) / kSeconds,
            (to.bytesRead - from.bytesRead) / kSeconds};
}

// --- At rest -----------------------------------------------------------------------

// A program folder of its own with a copy of the program and a tv.dat taking every channel,
// so that it starts straight into the main window.
QString programFolder(const QTemporaryDir& work) {
    const QString folder = work.filePath(QStringLiteral("program"));
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/quorvane");
    QFile::remove(program);
    QFile::copy(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane"), program);
    QFile tvDat(folder + QStringLiteral("/tv.dat"));
    if (tvDat.open(QIODevice::WriteOnly | QIODevice::Truncate)) tvDat.write(" 0 \r\n");
    return folder;
}

// The real program's resident memory once its window is up with this catalogue host's list.
double idleProgram(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                   const QString& folder, const QString& catalogueHost) {
    std::vector<std::string> env = displayEnv(display, runtimeDir);
    env.push_back("QUORVANE_CATALOGUE_HOST=" + catalogueHost.toStdString());
    env.push_back("HOME=" + (folder + QStringLiteral("/home")).toStdString());
    const pid_t pid = spawn({(folder + QStringLiteral("/quorvane")).toStdString()}, env, log);
    if (pid <= 0) return -1;
    std::this_thread::sleep_for(kSettle);
    const double mib = alive(pid) ? residentMiB(pid) : -1;
    end(pid);
    return mib;
}

double idleMpv(const VirtualDisplay& display, const QString& log, const QString& runtimeDir) {
    const pid_t pid = spawn({"/usr/bin/mpv", "--no-config", "--idle=yes", "--force-window=yes",
                             "--vo=x11", kPeerGeometry},
                            displayEnv(display, runtimeDir), log);
    if (pid <= 0) return -1;
    std::this_thread::sleep_for(kSettle);
    const double mib = alive(pid) ? residentMiB(pid) : -1;
    end(pid);
    return mib;
}

// A catalogue as a maker would publish it: Chinese names, stream addresses of a CDN, GB2312.
QByteArray bigCatalogue(int channels) {
    QStringList names{QStringLiteral("频道列表")}, urls{QStringLiteral("0")};
    for (int i = 1; i <= channels; ++i) {
        names << QStringLiteral("测试频道%1").arg(i);
        urls << QStringLiteral("http://live.example.cn/tv/%1/index.m3u8").arg(i);
    }
    const QString text = QStringLiteral("var myname=\"%1\";\r\nvar myurl=\"%2\";\r\n")
                             .arg(names.join(','), urls.join(','));
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

}  // namespace

int runZappingPlayer(int argc, char** argv, int intervalMs, int switches, const QStringList& urls) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QWidget window;
    window.setFixedSize(425, 427);
    MediaPlayer player(playerPageParams(), &window);
    player.setGeometry(0, 0, 420, 420);
    window.show();
    int done = 0;
    QTimer zap;
    zap.setInterval(intervalMs);
    QObject::connect(&zap, &QTimer::timeout, [&] {
        if (done == switches) {
            zap.stop();
            QFile marker(qEnvironmentVariable("BENCH_ZAPPED_FILE"));
            if (marker.open(QIODevice::WriteOnly)) marker.write("zapped\n");
            return;
        }
        ++done;
        player.setURL(urls.at(done % urls.size()));
    });
    player.setURL(urls.at(0));
    zap.start();
    return app.exec();
}

int runMemoryBench(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                   const QTemporaryDir& work, int switches, int rounds) {
    LiveStation::Options options;
    options.hlsChannels = 2;
    options.tsChannels = 2;
    options.pictureSize = QStringLiteral("640x360");
    LiveStation station(options);
    if (!station.ok()) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    // HLS and MPEG-TS in turn, each channel left two switches before it is opened again.
    const std::vector<std::string> urls = {
        station.hlsUrl(0).toStdString(), station.tsUrl(0).toStdString(),
        station.hlsUrl(1).toStdString(), station.tsUrl(1).toStdString()};
    HttpTestServer catalogueServer;
    const QByteArray catalogue = bigCatalogue(kCatalogueChannels);
    // With a validator, as web servers send for a file: the program then keeps
    // the download to ask whether it changed, and that counts too.
    catalogueServer.respond(QStringLiteral("/ferndrop/updata/tv/data.js"), 200,
                            {{"Content-Type", "application/javascript; charset=gb2312"},
                             {"Last-Modified", "Wed, 30 Dec 2026 08:00:00 GMT"}},
                            catalogue);
    const QString bigHost = QStringLiteral("127.0.0.1:%1").arg(catalogueServer.port());
    const QString folder = programFolder(work);
    std::printf(
        "bench_playback: memory; %d switches every %d ms through 4 live 640x360 channels; "
        "idle windows; a catalogue of %d channels (%lld bytes)\n",
        switches, kSwitchIntervalMs, kCatalogueChannels, static_cast<long long>(catalogue.size()));
    std::fflush(stdout);

    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> pauseMs(1000, 2000);
    auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random))); };
    std::vector<double> zapOurs, zapOursLater, zapMpvRest, zapMpvLater;
    std::vector<double> idleOurs, idlePeer, bigOurs;
    std::vector<double> keptCpu[2], keptRead[2];  // [keeping off, on]
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        // Turns alternate, and who goes first changes from round to round.
        for (int k = 0; k < 2; ++k) {
            pause();
            const bool ours = (k + round) % 2 == 0;
            const Zapped z = ours ? zapProgram(display, log, runtimeDir, work, switches, urls)
                                  : zapMpv(display, log, runtimeDir, work, switches, urls);
            (ours ? zapOurs : zapMpvRest).push_back(z.atRest);
            (ours ? zapOursLater : zapMpvLater).push_back(z.minuteLater);
            std::printf("round %d  %s after %d %s: %.1f MiB, the minute after %.1f (%.1f-%.1f)\n",
                        round + 1, ours ? "program" : "mpv", switches,
                        ours ? "switches" : "loadfile", z.atRest, z.minuteLater, z.lowest,
                        z.highest);
            ok = ok && z.minuteLater > 0;
            std::fflush(stdout);
        }
        for (int k = 0; k < 2; ++k) {
            pause();
            const int keeping = (k + round) % 2;
            // From MPEG-TS (one connection, kept or closed) onto HLS.
            const Usage u =
                afterOneSwitch(display, log, runtimeDir, work, urls[1], urls[0], keeping ? 10 : 0);
            keptCpu[keeping].push_back(u.cpuSeconds);
            keptRead[keeping].push_back(u.bytesRead);
            ok = ok && u.cpuSeconds >= 0;
            std::printf("round %d  after one switch, keeping %s: cpu %.3f s/s, read %.0f KiB/s\n",
                        round + 1, keeping ? "10 s" : "none", u.cpuSeconds, u.bytesRead / 1024);
            std::fflush(stdout);
        }
        for (int k = 0; k < 3; ++k) {
            pause();
            const int who = (k + round) % 3;
            double mib;
            const char* what;
            if (who == 0) {
                mib = idleProgram(display, log, runtimeDir, folder, station.catalogueHost());
                idleOurs.push_back(mib);
                what = "program idle, demo catalogue";
            } else if (who == 1) {
                mib = idleMpv(display, log, runtimeDir);
                idlePeer.push_back(mib);
                what = "mpv --idle --force-window";
            } else {
                mib = idleProgram(display, log, runtimeDir, folder, bigHost);
                bigOurs.push_back(mib);
                what = "program idle, big catalogue";
            }
            ok = ok && mib > 0;
            std::printf("round %d  %-30s %.1f MiB\n", round + 1, what, mib);
            std::fflush(stdout);
        }
    }
    const double ours = median(zapOurs), theirs = median(zapMpvRest);
    std::printf(
        "after %d switches (median of the first minute): program %.1f MiB, mpv %.1f MiB; "
        "ratio program / mpv: %.2f "
        "(target <= 1.10)\n",
        switches, ours, theirs, ours / theirs);
    std::printf("the minute after: program %+.1f MiB, mpv %+.1f MiB\n", median(zapOursLater) - ours,
                median(zapMpvLater) - theirs);
    const double idle = median(idleOurs), idleMpvMiB = median(idlePeer);
    std::printf(
        "idle window: program %.1f MiB, mpv %.1f MiB; ratio program / mpv: %.2f "
        "(target <= 1.50)\n",
        idle, idleMpvMiB, idle / idleMpvMiB);
    const double perChannel = (median(bigOurs) - idle) * 1024 * 1024 / kCatalogueChannels;
    const double textPerChannel = double(catalogue.size()) / kCatalogueChannels;
    std::printf(
        "catalogue: %.0f bytes per channel in the program, its text %.1f; ratio: %.2f "
        "(target <= 3)\n",
        perChannel, textPerChannel, perChannel / textPerChannel);
    std::printf(
        "keeping the channel left: %+.3f CPU s a second, %+.0f KiB/s read "
        "(program with it kept / without: cpu %.2f)\n",
        median(keptCpu[1]) - median(keptCpu[0]), (median(keptRead[1]) - median(keptRead[0])) / 1024,
        median(keptCpu[1]) / median(keptCpu[0]));
    if (!ok) std::printf("some process ended before its time; see %s\n", qPrintable(log));
    return ok ? 0 : 1;
}
