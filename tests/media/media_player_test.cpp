#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "fixtures/http_test_server.h"
#include "platform/media/engine/engine_options.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/engine/stream_url_policy.h"
#include "player_test_support.h"

namespace {

class LivePlayback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(station().ok()) << station().errorString().toStdString(); }
};

// --- Live streams -----------------------------------------------------------

struct StreamCase {
    const char* name;
    QString (*url)();
};

class PlaysLiveStream : public LivePlayback, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PlaysLiveStream, GoesThroughTransitioningAndBufferingToPlaying) {
    PlayerUnderTest t;
    QStringList statuses;
    QObject::connect(t.player.get(), &MediaPlayer::statusTextChanged,
                     [&](const QString& text) { statuses.append(text); });
    t.player->setURL(GetParam().url());
    ASSERT_FALSE(t.states.isEmpty());
    EXPECT_EQ(t.states.first(), PlayState::Transitioning) << "right after the URL is set";
    EXPECT_EQ(t.player->statusText(), QStringLiteral("正在连接…"));

    ASSERT_TRUE(t.waitForState(PlayState::Playing))
        << "state " << t.player->playState() << ", status " << t.player->statusText().toStdString();
    EXPECT_TRUE(t.states.contains(PlayState::Buffering)) << "buffering while the stream opens";
    EXPECT_TRUE(t.player->statusText().isEmpty());
    // Until the first frame the status tells what happens; a full buffer with no
    // picture yet is not reported as buffering.
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("正在连接…"));
    EXPECT_EQ(statuses.last(), QString());
    EXPECT_FALSE(statuses.contains(QStringLiteral("正在缓冲 100%")))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(t.player->URL(), GetParam().url());
    // Playing means the stream's clock is running.
    const double start = t.player->engineProperty("time-pos").toDouble();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return t.player->engineProperty("time-pos").toDouble() > start + 0.5; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, PlaysLiveStream,
    ::testing::Values(StreamCase{"Hls", [] { return station().hlsUrl(0); }},
                      StreamCase{"MpegTsOverHttp", [] { return station().tsUrl(0); }},
                      // Scheme case does not matter, as in a browser.
                      StreamCase{"UpperCaseScheme",
                                 [] { return station().hlsUrl(0).replace("http://", "HTTP://"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Of what a live channel has played, the engine keeps no more than its back buffer (1 MiB).
// It used to let the played part take the forward cache's unused room as well, so a channel
// watched for a few minutes held 32 MiB of stream it would never show again.
TEST_F(LivePlayback, KeepsLittleOfWhatItHasPlayed) {
    constexpr double kMiB = 1024.0 * 1024.0;
    PlayerUnderTest t;
    // The station's busiest channel: it plays past the back buffer within seconds.
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    const double start = t.player->engineProperty("time-pos").toDouble();
    QJsonObject cache;
    double played = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cache =
                QJsonDocument::fromJson(t.player->engineProperty("demuxer-cache-state").toUtf8())
                    .object();
            const double seconds = t.player->engineProperty("time-pos").toDouble() - start;
            played = cache.value("raw-input-rate").toDouble() * seconds;
            return played > 2.5 * kMiB;
        },
        60000))
        << "played " << played / kMiB << " MiB";
    const double behind =
        cache.value("total-bytes").toDouble() - cache.value("fw-bytes").toDouble();
    EXPECT_LE(behind, 1.25 * kMiB)
        << behind / kMiB << " MiB kept of " << played / kMiB << " MiB played";
}

TEST_F(LivePlayback, SwitchingChannelsRepeatedlyEndsPlaying) {
    PlayerUnderTest t;
    const QString channels[] = {station().hlsUrl(0), station().tsUrl(0), station().hlsUrl(1)};
    // Half the switches come before the previous channel showed a frame.
    for (int i = 0; i < 10; ++i) {
        t.player->setURL(channels[i % 3]);
        if (i % 2 == 0) {
            ASSERT_TRUE(t.waitForState(PlayState::Playing)) << "switch " << i;
        }
    }
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    EXPECT_EQ(t.player->engineProperty("path"), channels[9 % 3]);
    // Stale events of the channels left behind must not move the state.
    QTest::qWait(1500);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
}

TEST_F(LivePlayback, SameChannelAgainReloadsIt) {
    PlayerUnderTest t;
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    t.states.clear();
    t.player->setURL(station().hlsUrl(0));
    ASSERT_FALSE(t.states.isEmpty());
    EXPECT_EQ(t.states.first(), PlayState::Transitioning);
    EXPECT_TRUE(t.waitForState(PlayState::Playing));
}

// This process's threads, by id, with their names.
QMap<QString, QString> threads() {
    QMap<QString, QString> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) names[id] = QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// The threads of `now` that were not in `before`, by name. Qt's thread pool keeps a thread
// that has done its work for half a minute, idle, for the next: that one is not left over.
QStringList startedSince(const QMap<QString, QString>& before, const QMap<QString, QString>& now) {
    QStringList started;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!before.contains(it.key()) && it.value() != QLatin1String("Thread (pooled)"))
            started << it.value();
    return started;
}

// What the engine and the player report as going wrong from now on: FFmpeg's lines at error
// level and up, and the player's own warnings.
class EngineErrors {
public:
    EngineErrors() {
        connection_ = QObject::connect(
            FfmpegLog::instance(), &FfmpegLog::message,
            [this](const QByteArray& level, const QByteArray& prefix, const QByteArray& text) {
                if (level != "error" && level != "fatal") return;
                const std::lock_guard<std::mutex> lock(mutex_);
                lines_ << QString::fromUtf8(prefix + ": " + text).trimmed();
            });
        current_ = this;
        previous_ = qInstallMessageHandler(&EngineErrors::handle);
    }
    ~EngineErrors() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        QObject::disconnect(connection_);
    }
    EngineErrors(const EngineErrors&) = delete;
    EngineErrors& operator=(const EngineErrors&) = delete;

    QStringList lines() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!current_) return;
        if (type == QtCriticalMsg || type == QtFatalMsg ||
            (type == QtWarningMsg && text.startsWith(QLatin1String("media:")))) {
            const std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->lines_ << text;
        }
        if (current_->previous_) current_->previous_(type, context, text);
    }

    static inline EngineErrors* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QMetaObject::Connection connection_;
    mutable std::mutex mutex_;
    QStringList lines_;
};

// Clean: every thread the player started has ended once it is gone, whether it went while
// its stream opened or while it played; nothing went wrong on the way; and the process plays
// the next channel as it played the first.
TEST_F(LivePlayback, DestroyingThePlayerMidStreamIsClean) {
    {
        // What the first player leaves for the whole process (FFmpeg's log, Qt's threads).
        PlayerUnderTest first;
        first.player->setURL(station().tsUrl(0));
        ASSERT_TRUE(first.waitForState(PlayState::Playing));
    }
    for (bool waitForPicture : {false, true}) {
        SCOPED_TRACE(waitForPicture ? "while it plays" : "while its stream opens");
        const QMap<QString, QString> before = threads();
        QStringList started;
        std::optional<EngineErrors> errors;
        {
            PlayerUnderTest t;
            t.player->setURL(station().tsUrl(0));
            if (waitForPicture) {
                ASSERT_TRUE(t.waitForState(PlayState::Playing));
            } else {
                EXPECT_NE(t.player->playState(), PlayState::Playing);
            }
            started = startedSince(before, threads());
            // A channel joined mid-stream has pictures that cannot be decoded before its
            // first key frame: what counts is what the teardown reports.
            errors.emplace();
            t.player.reset();
        }
        EXPECT_FALSE(started.isEmpty()) << "the engine runs threads of its own";
        QStringList left;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (left = startedSince(before, threads())).isEmpty(); }, 30000))
            << "started: " << started.join(' ').toStdString()
            << "; left: " << left.join(' ').toStdString();
        EXPECT_TRUE(errors->lines().isEmpty()) << errors->lines().join('\n').toStdString();
    }
    PlayerUnderTest next;
    next.player->setURL(station().hlsUrl(0));
    EXPECT_TRUE(next.waitForState(PlayState::Playing)) << "a player made afterwards plays";
}

TEST_F(LivePlayback, AutoStartOffLoadsPaused) {
    PlayerUnderTest t(pageParamsWith({{"autoStart", "0"}}));
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Paused));
    EXPECT_EQ(t.player->engineProperty("pause"), "yes");
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
}

TEST_F(LivePlayback, FullScreenTakesThePictureAndEscapeBringsItBack) {
    PlayerUnderTest t;
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    auto* picture = t.player->findChild<PictureArea*>();
    ASSERT_NE(picture, nullptr);

    t.player->setFullScreen(true);
    EXPECT_TRUE(t.player->fullScreen());
    EXPECT_NE(picture->window(), t.player->window());
    EXPECT_TRUE(picture->window()->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(picture->isVisible());
    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_FALSE(t.player->fullScreen());
    EXPECT_EQ(picture->parentWidget(), t.player.get());

    t.player->setFullScreen(true);
    QTest::mouseDClick(picture, Qt::LeftButton);
    EXPECT_FALSE(t.player->fullScreen());
    EXPECT_EQ(t.player->playState(), PlayState::Playing) << "the stream plays on";

    // Gone while full screen: the picture window goes with the player.
    t.player->setFullScreen(true);
    const QPointer<QWidget> fullScreenWindow = picture->window();
    t.player.reset();
    EXPECT_TRUE(fullScreenWindow.isNull());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<PictureArea*>(w), nullptr);
}

// --- A live stream that drops ----------------------------------------------

// Relays the station's live MPEG-TS channel; the first connection is cut after
// a few seconds, as a server or a proxy on the way may do.
class DroppingRelay {
public:
    explicit DroppingRelay(int dropAfterMs) {
        const QUrl source(station().tsUrl(0));
        server->handle(
            "/live.ts", [this, source, dropAfterMs](const HttpTestServer::Request&,
                                                    const HttpTestServer::ResponderPtr& out) {
                const int connection = ++connections;
                out->sendHead(200, {{"Content-Type", "video/mp2t"}});
                auto* upstream = new QTcpSocket;
                {
                    const std::lock_guard<std::mutex> lock(upstreamsMutex);
                    upstreams.push_back(upstream);
                }
                auto headerSeen = std::make_shared<bool>(false);
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, source] {
                    upstream->write("GET " + source.path().toUtf8() +
                                    " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
                });
                QObject::connect(upstream, &QTcpSocket::readyRead, upstream,
                                 [upstream, out, headerSeen, pending] {
                                     if (!out->isOpen()) {
                                         upstream->abort();
                                         return;
                                     }
                                     QByteArray data = upstream->readAll();
                                     if (!*headerSeen) {
                                         *pending += data;
                                         const qsizetype end = pending->indexOf("\r\n\r\n");
                                         if (end < 0) return;
                                         data = pending->mid(end + 4);
                                         *headerSeen = true;
                                     }
                                     out->write(data);
                                 });
                upstream->connectToHost(QStringLiteral("127.0.0.1"), quint16(source.port()));
                if (connection == 1) out->after(dropAfterMs, [out] { out->close(); });
            });
    }
    ~DroppingRelay() {
        server.reset();  // its thread ends: the upstream sockets are idle now
        for (QTcpSocket* upstream : upstreams) delete upstream;
    }
    QString url() const { return server->url("/live.ts"); }

    std::unique_ptr<HttpTestServer> server = std::make_unique<HttpTestServer>();
    std::atomic<int> connections{0};

private:
    std::mutex upstreamsMutex;
    std::vector<QTcpSocket*> upstreams;
};

TEST_F(LivePlayback, DroppedStreamReconnectsByItself) {
    DroppingRelay relay(4000);
    PlayerUnderTest t;
    t.player->setURL(relay.url());
    ASSERT_TRUE(t.waitForState(PlayState::Playing));
    t.states.clear();
    // Dropped after four seconds; playing again from the second connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay.connections >= 2; }, 15000))
        << "state " << t.player->playState() << " " << t.player->statusText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return t.states.contains(PlayState::Reconnecting) &&
                   t.player->playState() == PlayState::Playing;
        },
        20000))
        << "state " << t.player->playState() << " " << t.player->statusText().toStdString();
    const double before = t.player->engineProperty("time-pos").toDouble();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return t.player->engineProperty("time-pos").toDouble() > before + 1; }, 10000));
    EXPECT_FALSE(t.states.contains(PlayState::MediaEnded));
}

// --- Addresses that are not played -----------------------------------------

class RefusedAddress : public LivePlayback, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedAddress, StopsWhatPlaysAndShowsAStatus) {
    PlayerUnderTest t;
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing));

    t.player->setURL(QString::fromUtf8(GetParam()));
    EXPECT_EQ(t.player->statusText(), QStringLiteral("不支持的地址"));
    EXPECT_NE(t.player->playState(), PlayState::Playing);
    // The engine reports idle as soon as it is told to stop; the stream is gone
    // once it has no path any more.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return t.player->engineProperty("idle-active") == "yes" &&
                   t.player->engineProperty("path").isEmpty();
        },
        10000))
        << t.player->engineProperty("path").toStdString();
    EXPECT_NE(t.player->playState(), PlayState::Playing);
}

INSTANTIATE_TEST_SUITE_P(Schemes, RefusedAddress,
                         ::testing::Values("file:///etc/passwd", "av://lavfi:testsrc2",
                                           "lavfi://sine", "", "index.m3u8"));

// --- Addresses that cannot be played ----------------------------------------

struct DeadCase {
    const char* name;
    QString (*url)(HttpTestServer&);
};

class DeadAddress : public ::testing::TestWithParam<DeadCase> {};

TEST_P(DeadAddress, EndsInAFailureStatus) {
    HttpTestServer server;
    server.hang("/hang.m3u8");
    PlayerUnderTest t;
    QElapsedTimer clock;
    clock.start();
    t.player->setURL(GetParam().url(server));
    ASSERT_TRUE(t.waitForSettledFailure(20000))
        << "state " << t.player->playState() << " after " << clock.elapsed() << " ms";
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
    EXPECT_TRUE(t.player->statusText().contains(QStringLiteral("无法播放该频道")))
        << t.player->statusText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DeadAddress,
    ::testing::Values(
        DeadCase{"NotFound", [](HttpTestServer& s) { return s.url("/missing.m3u8"); }},
        DeadCase{"RefusedPort",
                 [](HttpTestServer&) { return HttpTestServer::refusedUrl("/x.ts"); }},
        DeadCase{"NeverAnswers", [](HttpTestServer& s) { return s.url("/hang.m3u8"); }},
        DeadCase{"NotAStream",
                 [](HttpTestServer& s) {
                     s.respond("/page.html", 200, {{"Content-Type", "text/html"}},
                               "<html><body>no video here</body></html>");
                     return s.url("/page.html");
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A playlist from the network may name segments anywhere; only network ones are
// opened. The local segment here is a real, playable piece of the live stream.
TEST_F(LivePlayback, PlaylistNamingLocalFilesPlaysNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(station().hlsUrl(0))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QString playlist = QString::fromUtf8(reply->readAll());
    const QString firstSegment = playlist.section(QLatin1Char('\n'), 5, 5).trimmed();
    ASSERT_TRUE(firstSegment.endsWith(".ts")) << playlist.toStdString();
    reply = network.get(QNetworkRequest(QUrl(station().hlsUrl(0)).resolved(QUrl(firstSegment))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    QFile segment(dir.filePath("local.ts"));
    ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
    ASSERT_GT(segment.write(reply->readAll()), 10000);
    segment.close();

    HttpTestServer server;
    QByteArray local =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
        "#EXT-X-MEDIA-SEQUENCE:1\n";
    for (int i = 0; i < 6; ++i)
        local += "#EXTINF:1.0,\n" + QUrl::fromLocalFile(segment.fileName()).toEncoded() + "\n";
    server.respond("/local.m3u8", 200, {{"Content-Type", "application/vnd.apple.mpegurl"}}, local);

    PlayerUnderTest t;
    t.player->setURL(server.url("/local.m3u8"));
    ASSERT_TRUE(t.waitForSettledFailure(20000)) << "state " << t.player->playState();
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
    EXPECT_TRUE(t.player->statusText().contains(QStringLiteral("无法播放该频道")))
        << t.player->statusText().toStdString();
}

// --- Start parameters --------------------------------------------------------

// Stretching grows the picture to fit and never changes its shape; without it the picture
// shows at its own size unless it is too big.
TEST(PlayerParams, VolumeMuteAndStretchReachTheEngine) {
    struct Case {
        const char* volume;
        const char* mute;
        const char* stretch;
        const char* engineVolume;
        const char* engineMute;
        const char* unscaled;
    } cases[] = {
        {"100", "0", "-1", "100.000000", "no", "no"},
        {"37", "-1", "0", "37.000000", "yes", "downscale-big"},
        {"250", "true", "-1", "100.000000", "yes", "no"},
        {"-5", "0", "0", "0.000000", "no", "downscale-big"},
    };
    for (const Case& c : cases) {
        PlayerUnderTest t(
            pageParamsWith({{"volume", c.volume}, {"mute", c.mute}, {"stretchToFit", c.stretch}}));
        // The engine is made for the first channel asked for.
        t.player->setURL(HttpTestServer::refusedUrl("/a.ts"));
        // The engine takes settings asynchronously: they arrive shortly after.
        (void)QTest::qWaitFor(
            [&] {
                return t.player->engineProperty("volume") == c.engineVolume &&
                       t.player->engineProperty("mute") == c.engineMute &&
                       t.player->engineProperty("keepaspect") == "yes" &&
                       t.player->engineProperty("video-unscaled") == c.unscaled;
            },
            5000);
        EXPECT_EQ(t.player->engineProperty("volume"), c.engineVolume) << c.volume;
        EXPECT_EQ(t.player->engineProperty("mute"), c.engineMute) << c.mute;
        EXPECT_EQ(t.player->engineProperty("keepaspect"), "yes") << c.stretch;
        EXPECT_EQ(t.player->engineProperty("video-unscaled"), c.unscaled) << c.stretch;
    }
}

// The options that keep the engine from running or reading anything a
// catalogue names, with the only value each may have.
struct GuardOption {
    const char* name;
    const char* value;
};
const GuardOption kGuardOptions[] = {
    {"ytdl", "no"},
    {"load-scripts", "no"},
    {"config", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-builtin-bindings", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-unsafe-playlists", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"tls-verify", "yes"},
};

// FFmpeg protocols that read the machine itself or wrap whatever they are given.
const char* const kLocalProtocols[] = {"file",    "pipe",   "fd",      "data",
                                       "subfile", "concat", "concatf", "cache",
                                       "async",   "unix",   "md5",     "android_content"};

QStringList whitelistIn(const QString& demuxerOptions) {
    const QString start = QStringLiteral("protocol_whitelist=[");
    const qsizetype from = demuxerOptions.indexOf(start);
    if (from < 0) return {};
    const qsizetype to = demuxerOptions.indexOf(QLatin1Char(']'), from);
    return demuxerOptions.mid(from + start.size(), to - from - start.size())
        .split(QLatin1Char(','));
}

TEST(EngineOptions, EveryGuardIsSetAndNoLocalProtocolIsAllowed) {
    const EngineSurroundings surroundings[] = {
        {true, false, "pulse,alsa", true, {}},
        {true, true, "null", true, {}},
        {false, false, "null", false, {}},
    };
    for (const EngineSurroundings& s : surroundings) {
        const QList<EngineOption> options = engineOptions(s);
        QMap<QByteArray, QByteArray> byName;
        for (const EngineOption& option : options) {
            EXPECT_FALSE(byName.contains(option.name)) << option.name << " is set twice";
            EXPECT_STRNE(option.why, "") << option.name;
            byName.insert(option.name, option.value);
        }
        for (const GuardOption& guard : kGuardOptions)
            EXPECT_EQ(byName.value(guard.name, "(missing)"), guard.value)
                << guard.name << ", native window " << s.nativeWindow;
        EXPECT_EQ(byName.contains("tls-ca-file"), s.systemCaFile);
        EXPECT_EQ(byName.value("vo"), !s.nativeWindow ? "null" : s.softwareGl ? "x11" : "gpu,x11");
        // In our window only the X11 EGL context: the others take the console or, failing,
        // close descriptor 0.
        EXPECT_EQ(byName.value("gpu-context", "(none)"), s.nativeWindow ? "x11egl" : "(none)");
        EXPECT_EQ(byName.value("ao"), s.audioOutput);

        const QStringList whitelist =
            whitelistIn(QString::fromLatin1(byName.value("demuxer-lavf-o")));
        EXPECT_EQ(whitelist, streamProtocolWhitelist().split(QLatin1Char(',')));
        EXPECT_TRUE(whitelist.contains("https"));
        for (const char* local : kLocalProtocols) EXPECT_FALSE(whitelist.contains(local)) << local;
    }

    // The running engine took every one of them, and so did the second engine, which the
    // first channel switch makes and opens the next channel in. The first is made for the
    // first channel asked for.
    PlayerUnderTest t;
    EXPECT_EQ(t.player->engineProperty("ytdl"), "") << "no engine before a channel is asked for";
    t.player->setURL(HttpTestServer::refusedUrl("/first.ts"));
    for (const char* engine : {"first", "second"}) {
        for (const GuardOption& guard : kGuardOptions)
            EXPECT_EQ(t.player->engineProperty(guard.name), guard.value)
                << guard.name << ", " << engine << " engine";
        EXPECT_EQ(t.player->engineProperty("tls-verify"), "yes") << engine;
        EXPECT_TRUE(t.player->engineProperty("demuxer-lavf-o")
                        .contains("protocol_whitelist=" + streamProtocolWhitelist()))
            << t.player->engineProperty("demuxer-lavf-o").toStdString();
        t.player->setURL(HttpTestServer::refusedUrl("/a.ts"));
    }
}

// A setting names the video outputs to try; only outputs that draw into a native window count,
// and one unknown name voids the setting.
TEST(EngineOptions, ChosenVideoOutputsTakeOnlyOutputsForANativeWindow) {
    const struct {
        const char* setting;
        const char* outputs;
    } cases[] = {
        {"x11", "x11"},
        {" gpu,x11 ", "gpu,x11"},
        {"gpu,x11,xv", "gpu,x11,xv"},
        {"", ""},
        {"null", ""},
        {"gpu,libmpv", ""},
        {"x11,", ""},
        {"x11 ,gpu", ""},
        {"gpu,x11;run", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosenVideoOutputs(QString::fromLatin1(c.setting)), QByteArray(c.outputs))
            << c.setting;
    EngineSurroundings chosen{true, false, "null", true, {}};
    chosen.videoOutputs = "gpu,x11";
    for (bool software : {false, true}) {
        chosen.softwareGl = software;
        QByteArray vo;
        for (const EngineOption& option : engineOptions(chosen))
            if (qstrcmp(option.name, "vo") == 0) vo = option.value;
        EXPECT_EQ(vo, "gpu,x11") << "software GL " << software;
    }
}

TEST(PlayerParams, UiModeMiniShowsTheBarWithinItsLeftPart) {
    PlayerUnderTest mini;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini.player.get()));
    auto* bar = mini.player->findChild<MiniControlBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().bottom(), mini.player->height() - 1);
    for (QWidget* control : bar->findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        const QRect inPlayer(control->mapTo(mini.player.get(), QPoint(0, 0)), control->size());
        EXPECT_LE(inPlayer.right(), MiniControlBar::kControlsWidth)
            << control->metaObject()->className();
    }
    EXPECT_EQ(mini.player->contextMenuPolicy(), Qt::NoContextMenu);

    for (const char* mode : {"none", "invisible"}) {
        PlayerUnderTest bare(pageParamsWith({{"uiMode", mode}}));
        EXPECT_EQ(bare.player->findChild<MiniControlBar*>(), nullptr) << mode;
    }
}

TEST(PlayerParams, ControlBarDrivesVolumeAndMute) {
    PlayerUnderTest t;
    auto* bar = t.player->findChild<MiniControlBar*>();
    ASSERT_NE(bar, nullptr);
    emit bar->volumeChanged(20);
    emit bar->muteToggled(true);
    // The first engine is made for the first channel, after the bar was used, and a channel
    // switch opens the next channel in another engine: both play at the volume and mute set
    // before they existed.
    for (const QString& url : {station().hlsUrl(0), station().hlsUrl(1)}) {
        const std::string engine = url.toStdString();
        t.player->setURL(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.player->engineProperty("path") == url; }, 5000));
        (void)QTest::qWaitFor(
            [&] {
                return t.player->engineProperty("volume") == "20.000000" &&
                       t.player->engineProperty("mute") == "yes";
            },
            5000);
        EXPECT_EQ(t.player->engineProperty("volume"), "20.000000") << engine;
        EXPECT_EQ(t.player->engineProperty("mute"), "yes") << engine;
    }
}

}  // namespace
