// Playback on shaped lines: a live HLS channel at three bit rates (about 0.4, 1.2 and 4 Mbit/s,
// behind a master playlist) over a 2 Mbit/s line, over a line that drops from 8 to 1 Mbit/s
// half a minute after the first picture, and over one that flips from 6 to 1 Mbit/s and back
// every 20 s from the first picture. The program's player object (the real
// MediaPlayer, in this process), mpv --no-config (which takes the highest variant) and
// mpv --no-config --hls-bitrate=min play it on the same lines in the same run, taking turns
// round by round. Each turn plays a minute from its first picture and measures how many
// seconds the picture stood still (its playback time did not go on between two polls 0.4 s
// apart, or the player said it was not playing: not in Playing, mpv's core idle) and the bit rate
// shown (the BANDWIDTH of the variants whose segments the server sent to the engine after the
// first picture, weighted by the seconds of each). The medians over the rounds are printed as
//   on a 2 Mbit/s link: stopped seconds a minute: program X, mpv Y
//   on a 2 Mbit/s link: bit rate shown: program X kbit/s, mpv lowest Y kbit/s
// and the same two for the dropping and the flipping line.
//
//   build/bench/bench_network [rounds, default 2] [a word of the lines to play, default all]
//
// Runs as root: it moves itself into a network namespace of its own and shapes its loopback
// there (tests/fixtures/shaped_link.h). mpv plays with --vo=null --ao=null: there is no screen.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_processes.h"
#include "fixtures/http_test_server.h"
#include "fixtures/player_page_params.h"
#include "fixtures/shaped_link.h"
#include "fixtures/variant_station.h"
#include "median.h"
#include "mpv_ipc.h"
#include "platform/media/player/media_player.h"

namespace {

constexpr int kFirstPictureMs = 30000;
constexpr int kMeasuredMs = 60000;
// Ten frames at 25 fps: a picture that moves at all moves within it.
constexpr int kPollMs = 400;

struct Line {
    const char* name;
    double megabits;
    double laterMegabits;  // from kDropAtMs after the first picture; 0: no change
    int flipEveryMs = 0;   // back and forth between the two this often instead
};
constexpr int kDropAtMs = 30000;
const Line kLines[] = {
    {"on a 2 Mbit/s link", 2, 0},
    {"on a link dropping from 8 to 1 Mbit/s", 8, 1},
    {"on a link flipping between 1 and 6 Mbit/s every 20 s", 6, 1, 20000},
};

// Whether the line carries its later rate this long after the first picture.
bool onLaterRate(const Line& line, qint64 ms) {
    if (line.laterMegabits <= 0) return false;
    if (line.flipEveryMs > 0) return ms / line.flipEveryMs % 2 == 1;
    return ms >= kDropAtMs;
}

enum class Who { Program, Mpv, MpvLowest };
const char* nameOf(Who who) {
    switch (who) {
        case Who::Program:
            return "program (MediaPlayer)";
        case Who::Mpv:
            return "mpv --no-config";
        default:
            return "mpv --no-config --hls-bitrate=min";
    }
}

struct Turn {
    bool pictured = false;
    double stoppedSeconds = 0;  // within the measured minute
    double kilobits = 0;        // bit rate shown
};

// One contestant playing the station's channel, asked at every poll whether its picture moved
// since the last one: its playback time went on (any change: a step to another variant's core
// starts a time of its own), and it says it is playing.
class Contestant {
public:
    virtual ~Contestant() = default;
    bool moved() {
        const QString time = playbackTime();
        const bool on = !time.isEmpty() && time != lastTime_ && saysPlaying();
        lastTime_ = time;
        return on;
    }

protected:
    virtual QString playbackTime() = 0;
    virtual bool saysPlaying() = 0;

private:
    QString lastTime_;
};

class ProgramPlayer : public Contestant {
public:
    explicit ProgramPlayer(const QString& url) : player_(playerPageParams()) {
        player_.resize(420, 420);
        player_.show();
        player_.setURL(url);
    }

protected:
    QString playbackTime() override {
        return player_.engineProperty(QStringLiteral("playback-time"));
    }
    bool saysPlaying() override { return player_.playState() == PlayState::Playing; }

private:
    MediaPlayer player_;
};

class MpvProgram : public Contestant {
public:
    MpvProgram(const QString& url, bool lowest, const QString& work, const QString& log)
        : socket_(work.toStdString() + "/mpv.socket") {
        std::vector<std::string> args = {"/usr/bin/mpv", "--no-config", "--vo=null", "--ao=null",
                                         "--input-ipc-server=" + socket_};
        if (lowest) args.push_back("--hls-bitrate=min");
        args.push_back(url.toStdString());
        pid_ = spawn(args, {}, log);
    }
    ~MpvProgram() override {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        unlink(socket_.c_str());
    }

protected:
    QString playbackTime() override {
        return QString::fromStdString(askMpvJson(socket_, "playback-time"));
    }
    bool saysPlaying() override { return askMpvJson(socket_, "core-idle") == "false"; }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

// Keeps the Qt side (the server's answers go from its own thread) going for ms.
void wait(int ms) { QTest::qWait(ms); }

// The station's segments as the engines fetch them (libmpv's requests, by its user agent): the
// program's own timed downloads of the next bit rate up (its probes) are not shown, and would
// count a higher bit rate than the one shown.
class EngineFetches {
public:
    EngineFetches(HttpTestServer& server, const VariantStation& station, const QString& media)
        : station_(station), counts_(std::make_shared<Counts>()) {
        for (const VariantStation::Variant& v : station.variants()) {
            // The segments lie in the media's folder of the rendition's name, as the prefix ends.
            const QString folder = QDir(media).filePath(v.segmentPrefix.section('/', -2, -2));
            for (const HlsSegment& segment : v.segments) {
                QFile file(QDir(folder).filePath(segment.name));
                if (!file.open(QIODevice::ReadOnly)) {
                    missing_ = file.fileName();
                    continue;
                }
                const QByteArray body = file.readAll();
                const QString path = v.segmentPrefix + segment.name;
                server.handle(path, [counts = counts_, path, body](
                                        const HttpTestServer::Request& request,
                                        const HttpTestServer::ResponderPtr& responder) {
                    if (request.header("User-Agent").contains("mpv")) {
                        QMutexLocker lock(&counts->mutex);
                        counts->byPath[path] += 1;
                    }
                    responder->sendHead(200, {{"Content-Type", "video/mp2t"},
                                              {"Content-Length", QByteArray::number(body.size())}});
                    responder->write(body);
                    responder->close();
                });
            }
        }
    }
    QString missing() const { return missing_; }

    // Seconds of each variant fetched so far; the newest one asked for may still be on its way.
    std::vector<double> seconds() const {
        QMutexLocker lock(&counts_->mutex);
        std::vector<double> all;
        for (const VariantStation::Variant& v : station_.variants()) {
            double seconds = 0, newest = 0;
            for (const HlsSegment& segment : v.segments) {
                const int count = counts_->byPath.value(v.segmentPrefix + segment.name);
                if (count == 0) continue;
                seconds += count * segment.duration;
                newest = segment.duration;
            }
            all.push_back(seconds - newest);
        }
        return all;
    }

private:
    struct Counts {
        QMutex mutex;  // the server's thread counts
        QHash<QString, int> byPath;
    };
    const VariantStation& station_;
    std::shared_ptr<Counts> counts_;
    QString missing_;
};

// What was fetched since `before`: FFmpeg's HLS reader takes a first segment of every variant to
// learn their streams, and those are not shown.
double kilobitsShown(const VariantStation& station, const EngineFetches& fetches,
                     const std::vector<double>& before) {
    double seconds = 0;
    double bits = 0;
    const std::vector<double> now = fetches.seconds();
    for (size_t v = 0; v < now.size(); ++v) {
        const double s = now[v] - before[v];
        seconds += s;
        bits += s * station.variants()[v].bandwidth;
    }
    return seconds > 0 ? bits / seconds / 1000 : 0;
}

Turn play(Who who, const Line& line, const QString& work, const QString& log) {
    Turn turn;
    HttpTestServer server;
    VariantStation station(server);
    if (!station.ok()) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(station.errorString()));
        return turn;
    }
    QString error;
    const EngineFetches fetches(server, station, VariantStation::media(&error));
    if (!fetches.missing().isEmpty()) {
        std::fprintf(stderr, "bench_network: no %s\n", qPrintable(fetches.missing()));
        return turn;
    }
    ShapedLink link(server.port());
    if (!link.setRate(line.megabits)) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(link.errorString()));
        return turn;
    }
    std::unique_ptr<Contestant> player;
    if (who == Who::Program)
        player = std::make_unique<ProgramPlayer>(station.masterUrl());
    else
        player =
            std::make_unique<MpvProgram>(station.masterUrl(), who == Who::MpvLowest, work, log);
    QElapsedTimer clock;
    clock.start();
    bool moving = false;
    while (!moving && clock.elapsed() < kFirstPictureMs) {
        wait(kPollMs);
        moving = player->moved();
    }
    if (!moving) return turn;
    turn.pictured = true;
    const std::vector<double> atFirstPicture = fetches.seconds();
    clock.restart();
    bool later = false;
    qint64 stoppedMs = 0;
    while (clock.elapsed() < kMeasuredMs) {
        if (onLaterRate(line, clock.elapsed()) != later) {
            later = !later;
            link.setRate(later ? line.laterMegabits : line.megabits);
        }
        const qint64 before = clock.elapsed();
        wait(kPollMs);
        if (!player->moved()) stoppedMs += clock.elapsed() - before;
    }
    turn.stoppedSeconds = double(stoppedMs) / 1000.0 * 60000.0 / kMeasuredMs;
    turn.kilobits = kilobitsShown(station, fetches, atFirstPicture);
    return turn;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: threads keep the namespace they were started in.
    if (!enterOwnNetwork()) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(ownNetworkMissing()));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale (our users run zh_CN.UTF-8).
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto played = [&](size_t l) {
        return QString::fromLatin1(kLines[l].name).contains(only);
    };
    if (access("/usr/bin/mpv", X_OK) != 0) {
        std::fprintf(stderr, "bench_network: needs /usr/bin/mpv (scripts/install-deps)\n");
        return 1;
    }
    QString error;
    if (VariantStation::media(&error).isEmpty()) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir work;
    const QString log =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_network.log");
    QFile::remove(log);

    const Who everyone[] = {Who::Program, Who::Mpv, Who::MpvLowest};
    // [line][who] -> turns
    std::vector<std::vector<std::vector<Turn>>> turns(
        std::size(kLines), std::vector<std::vector<Turn>>(std::size(everyone)));
    bool allPictured = true;
    for (int round = 0; round < rounds; ++round) {
        for (size_t l = 0; l < std::size(kLines); ++l) {
            if (!played(l)) continue;
            // The order rotates round by round: nobody always goes first.
            for (size_t k = 0; k < std::size(everyone); ++k) {
                const size_t w = (k + size_t(round)) % std::size(everyone);
                const Turn turn = play(everyone[w], kLines[l], work.path(), log);
                allPictured = allPictured && turn.pictured;
                turns[l][w].push_back(turn);
                std::printf(
                    "round %d  %-54s %-34s stopped %5.1f s a minute  shown %6.0f kbit/s%s\n",
                    round + 1, kLines[l].name, nameOf(everyone[w]), turn.stoppedSeconds,
                    turn.kilobits, turn.pictured ? "" : "  (no picture)");
                std::fflush(stdout);
            }
        }
    }
    for (size_t l = 0; l < std::size(kLines); ++l) {
        if (!played(l)) continue;
        const auto figure = [&](Who who, double Turn::*field) {
            std::vector<double> values;
            for (const Turn& turn : turns[l][size_t(who)])
                values.push_back(turn.pictured || field == &Turn::kilobits ? turn.*field : 60.0);
            return median(values);
        };
        std::printf("%s: stopped seconds a minute: program %.1f, mpv %.1f\n", kLines[l].name,
                    figure(Who::Program, &Turn::stoppedSeconds),
                    figure(Who::Mpv, &Turn::stoppedSeconds));
        std::printf("%s: bit rate shown: program %.0f kbit/s, mpv lowest %.0f kbit/s\n",
                    kLines[l].name, figure(Who::Program, &Turn::kilobits),
                    figure(Who::MpvLowest, &Turn::kilobits));
    }
    if (!allPictured) std::printf("some turn showed no picture; see %s\n", qPrintable(log));
    return allPictured ? 0 : 1;
}
