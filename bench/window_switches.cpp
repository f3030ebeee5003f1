#include "window_switches.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "bare_mpv.h"
#include "fixtures/player_page_params.h"
#include "key_frame_watcher.h"
#include "median.h"
#include "numbered_pictures.h"
#include "platform/media/player/media_player.h"
#include "platform/media/picture/picture_area.h"
#include "screen_watch.h"

namespace {

using Clock = std::chrono::steady_clock;
using Look = ScreenWatch::Look;

constexpr int kFrameTimeoutMs = 20000;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A picture of the given shape fitted into an area, as both sides show it; inset by a few
// pixels where scaling blurs the bars.
QRect pictureIn(const QRect& area, int shapeW, int shapeH, int inset) {
    int w = area.width(), h = area.width() * shapeH / shapeW;
    if (h > area.height()) {
        h = area.height();
        w = h * shapeW / shapeH;
    }
    return QRect(area.x() + (area.width() - w) / 2 + inset,
                 area.y() + (area.height() - h) / 2 + inset, w - 2 * inset, h - 2 * inset);
}

struct Series {
    std::vector<double> ms;
    int failures = 0;
    void add(std::optional<double> value) {
        if (value)
            ms.push_back(*value);
        else
            ++failures;
    }
};

void print(const char* what, const Series& s) {
    std::printf("  %-52s median %7.1f ms  mean %7.1f ms  (%zu, %d failed)\n", what, median(s.ms),
                mean(s.ms), s.ms.size(), s.failures);
}

// One side of the benchmark: something that switches, and where its pictures show: the HLS
// channel's 4:3 picture and the numbered 16:9 recording's.
struct Side {
    std::function<void(const QString&)> switchTo;
    QRect area;
    QRect hlsPicture() const { return pictureIn(area, 4, 3, 4); }
    QRect tsPicture() const { return pictureIn(area, 16, 9, 0); }
};

struct Timing {
    std::optional<double> total;       // request to picture on the screen
    std::optional<double> aboveFloor;  // picture on the screen after the key frame was in
};

// kind 0: onto the HLS channel; 1: onto the MPEG-TS channel, whose picture counts only when it
// is the recording's frame shown whole and right.
Timing timeSwitch(const Side& side, const QString& url, int kind, ScreenWatch& screen,
                  const KeyFrameWatcher* keyFrames) {
    Timing t;
    const Clock::time_point asked = Clock::now();
    side.switchTo(url);
    const auto seen =
        kind == 0 ? screen.waitFor(side.hlsPicture(), Look::MovingColours, kFrameTimeoutMs,
                                   side.tsPicture())
                  : screen.waitFor(side.tsPicture(), Look::NumberedPicture, kFrameTimeoutMs);
    if (!seen) return t;
    t.total = msBetween(asked, *seen);
    if (keyFrames)
        if (const auto floor = keyFrames->keyFrameCompleteAfter(asked))
            t.aboveFloor = msBetween(*floor, *seen);
    return t;
}

std::unique_ptr<MediaPlayer> makePlayer(QWidget* host, int keepSeconds) {
    qputenv("QUORVANE_KEEP_CHANNEL_SECONDS", QByteArray::number(keepSeconds));
    auto player = std::make_unique<MediaPlayer>(playerPageParams(), host);
    player->setGeometry(0, 0, 420, 420);
    player->show();
    return player;
}

QRect screenRect(QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

int runWindowSwitches(int argc, char** argv, const QString& hlsUrl, const QString& tsUrl,
                      const QString& tsRecording, int perKind) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const NumberedPictures numbered(tsRecording);
    ScreenWatch screen(&numbered);
    KeyFrameWatcher keyFrames(tsUrl);
    if (!numbered.ok() || !screen.ok() || !keyFrames.ok()) {
        std::fprintf(stderr, "bench: no recording, X display or MPEG-TS watcher\n");
        return 1;
    }
    // The program's player in a window of the main window's size, at the top left.
    QWidget host;
    host.setFixedSize(425, 427);
    host.move(0, 0);
    std::unique_ptr<MediaPlayer> player = makePlayer(&host, 0);
    host.show();
    // The peer draws into an X11 window of the size of the player's picture, beside it.
    QWidget peerWindow;
    peerWindow.setAttribute(Qt::WA_NativeWindow);
    peerWindow.setFixedSize(420, 394);
    peerWindow.move(450, 0);
    peerWindow.show();
    if (!QTest::qWaitForWindowExposed(&host) || !QTest::qWaitForWindowExposed(&peerWindow))
        return 1;
    BareMpv::Options options = lowLatencyOptions();
    options << QPair<QByteArray, QByteArray>{"vo", "x11"}
            << QPair<QByteArray, QByteArray>{"wid", QByteArray::number(qint64(peerWindow.winId()))};
    BareMpv peer(options);
    if (!peer.ok()) return 1;
    runEventsFor(2000);  // the watcher has seen a few key frames

    Side ours{[&](const QString& url) { player->setURL(url); },
              screenRect(player->findChild<PictureArea*>())};
    Side theirs{[&](const QString& url) { peer.load(url); }, screenRect(&peerWindow)};
    const QString urls[2] = {hlsUrl, tsUrl};
    std::mt19937 random(20261230u);
    // A pause of at least a whole GOP's spread (the recording has a key frame every 2 s): with
    // pauses of 1-2 s each side's request fell at a phase set by the other side's switch just
    // before, which had ended right after a key frame, and the peer's waits came out half the
    // program's (528 against 1006 ms over 40 switches).
    std::uniform_int_distribution<int> pauseMs(1000, 3000);

    // Onto each kind, turns interleaved, A B A B. The program keeps no channel it left here:
    // every switch opens its channel.
    for (Side* side : {&ours, &theirs}) timeSwitch(*side, tsUrl, 1, screen, nullptr);
    Series onto[2][2];  // [side][kind]
    Series above[2];    // [side], MPEG-TS only
    Series keyWait[2];  // [side]: request to the next key frame complete, set by the station
    for (int i = 0; i < 2 * perKind; ++i) {
        const int kind = i % 2;
        for (int who = 0; who < 2; ++who) {
            runEventsFor(pauseMs(random));
            const Timing t = timeSwitch(who == 0 ? ours : theirs, urls[kind], kind, screen,
                                        kind == 1 ? &keyFrames : nullptr);
            onto[who][kind].add(t.total);
            if (kind == 1) above[who].add(t.aboveFloor);
            if (kind == 1 && t.total && t.aboveFloor) keyWait[who].add(*t.total - *t.aboveFloor);
        }
    }

    // Back to the channel just left: the program keeps it (its default).
    player.reset();
    player = makePlayer(&host, 10);
    ours.area = screenRect(player->findChild<PictureArea*>());
    runEventsFor(500);
    for (Side* side : {&ours, &theirs}) timeSwitch(*side, tsUrl, 1, screen, nullptr);
    Series back[2];
    for (int i = 0; i < perKind; ++i) {
        for (int who = 0; who < 2; ++who) {
            const Side& side = who == 0 ? ours : theirs;
            runEventsFor(pauseMs(random));
            timeSwitch(side, hlsUrl, 0, screen, nullptr);
            runEventsFor(pauseMs(random));
            back[who].add(timeSwitch(side, tsUrl, 1, screen, nullptr).total);
        }
    }

    std::printf(
        "in real windows on an X display (the picture seen on the screen), %d switches "
        "onto each kind per side; MPEG-TS: %s, counted at its first frame shown whole and "
        "right\n",
        perKind, qPrintable(QFileInfo(tsRecording).fileName()));
    print("program, onto HLS", onto[0][0]);
    print("libmpv low-latency, onto HLS", onto[1][0]);
    print("program, onto MPEG-TS", onto[0][1]);
    print("libmpv low-latency, onto MPEG-TS", onto[1][1]);
    print("program, onto MPEG-TS, above the key frame", above[0]);
    print("libmpv low-latency, onto MPEG-TS, above the key frame", above[1]);
    // The whole switch is this wait plus the part above the key frame; the wait depends only
    // on where in its GOP the station was when the switch was asked for.
    print("program's turns, request to the next key frame in", keyWait[0]);
    print("libmpv's turns, request to the next key frame in", keyWait[1]);
    print("program, back to the channel just left (MPEG-TS)", back[0]);
    print("libmpv low-latency, onto MPEG-TS (same turns)", back[1]);
    auto ratio = [](const Series& a, const Series& b) {
        const double m = median(b.ms);
        return m > 0 ? median(a.ms) / m : 0;
    };
    std::printf("in the window onto HLS: ratio program / libmpv low-latency: %.2f\n",
                ratio(onto[0][0], onto[1][0]));
    std::printf(
        "in the window onto MPEG-TS above the key frame: ratio program / libmpv low-latency: "
        "%.2f\n",
        ratio(above[0], above[1]));
    const double peerMean = mean(above[1].ms);
    std::printf(
        "in the window onto MPEG-TS above the key frame, by mean: ratio program / libmpv "
        "low-latency: %.2f\n",
        peerMean > 0 ? mean(above[0].ms) / peerMean : 0);
    std::printf(
        "in the window onto MPEG-TS, whole switch: ratio program / libmpv low-latency: %.2f\n",
        ratio(onto[0][1], onto[1][1]));
    std::printf(
        "back to the channel just left: ratio program / libmpv low-latency onto MPEG-TS: %.2f\n",
        ratio(back[0], back[1]));
    std::fflush(stdout);
    const bool failed = onto[0][0].failures || onto[0][1].failures || back[0].failures ||
                        onto[1][0].failures || onto[1][1].failures || back[1].failures;
    return failed ? 2 : 0;
}
