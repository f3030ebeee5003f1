// A channel with several bit rates plays through the program's own relay: tried as another
// local process and another account would, it reaches nothing for them, a flood of idle
// connections leaves the channel playing in bounded memory, it goes with the channel, and the
// program exits cleanly with thousands of connections held on it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <vector>

#include "fixtures/another_account.h"
#include "fixtures/http_test_server.h"
#include "player_test_support.h"

namespace {

const HttpTestServer::Headers kPlaylistType = {{"Content-Type", "application/vnd.apple.mpegurl"}};

// A master playlist whose two bit rates are the station's two HLS channels.
void serveMaster(HttpTestServer& server) {
    server.respond("/master.m3u8", 200, kPlaylistType,
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000\n" + station().hlsUrl(0).toUtf8() +
                       "\n#EXT-X-STREAM-INF:BANDWIDTH=600000\n" + station().hlsUrl(1).toUtf8() +
                       "\n");
}

QUrl relayOf(const PlayerUnderTest& t) {
    return QUrl(t.player->engineProperty(QStringLiteral("http-proxy")));
}

QByteArray basic(const QUrl& proxy) {
    return "Basic " + (proxy.userName() + ':' + proxy.password()).toUtf8().toBase64();
}

// What the relay answers one request, until it closes.
QByteArray ask(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(3000)) return "(no connection)";
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// Whether the picture goes on for `seconds` of the engine's playback time.
bool playsOn(const PlayerUnderTest& t, double seconds) {
    const double from = t.player->engineProperty(QStringLiteral("time-pos")).toDouble();
    return QTest::qWaitFor(
        [&] {
            return t.player->playState() == PlayState::Playing &&
                   t.player->engineProperty(QStringLiteral("time-pos")).toDouble() >=
                       from + seconds;
        },
        int(seconds * 1000) + 15000);
}

// Connections to the port that say nothing, or half a request head, from a process of the
// test's own (so the player's thread runs on meanwhile): as many as its descriptors allow, up
// to `most`, held until the flood is destroyed.
class Flood {
public:
    Flood(quint16 port, int most) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(hold[1]);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            const int n = int(qMin<rlim_t>(rlim_t(most), limit.rlim_cur - 100));
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int opened = 0;
            for (int i = 0; i < n; ++i) {
                const int s = socket(AF_INET, SOCK_STREAM, 0);
                if (s < 0) break;
                timeval wait{1, 0};
                setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
                if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                    close(s);
                    continue;
                }
                if (i % 2) (void)!send(s, "GET http://", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
                ++opened;
            }
            (void)!write(ready[1], &opened, sizeof opened);
            char byte;
            (void)!read(hold[0], &byte, 1);  // until the test closes its end
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        ready_ = ready[0];
        hold_ = hold[1];
    }
    ~Flood() {
        if (hold_ >= 0) close(hold_);
        if (ready_ >= 0) close(ready_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }
    // Waits, the event loop running, until every connection was tried; how many opened.
    int waitUntilOpened() {
        int opened = -1;
        (void)QTest::qWaitFor(
            [&] {
                pollfd p{ready_, POLLIN, 0};
                if (poll(&p, 1, 0) == 1 && read(ready_, &opened, sizeof opened) != sizeof opened)
                    opened = 0;
                return opened >= 0;
            },
            120000);
        return opened;
    }

private:
    pid_t child_ = -1;
    int ready_ = -1, hold_ = -1;
};

qint64 residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

TEST(RelayWhileAChannelPlays, ServesTheEngineAloneAndGoesWithTheChannel) {
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    HttpTestServer channel, decoy;
    serveMaster(channel);
    decoy.respond("/x", 200, {}, "decoy");
    PlayerUnderTest t;
    t.player->setURL(channel.url("/master.m3u8"));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    const QUrl proxy = relayOf(t);
    ASSERT_GT(proxy.port(), 0) << "the channel does not play through a relay";
    const quint16 port = quint16(proxy.port());

    const QByteArray toDecoy = decoy.url("/x").toLatin1();
    const QByteArray decoyAuthority = "127.0.0.1:" + QByteArray::number(decoy.port());
    const QByteArray secret = "Proxy-Authorization: " + basic(proxy) + "\r\n";
    const struct {
        const char* what;
        QByteArray request;
        const char* answer;
    } cases[] = {
        {"no secret", "GET " + toDecoy + " HTTP/1.1\r\n\r\n", "HTTP/1.1 407"},
        {"a tunnel without the secret", "CONNECT " + decoyAuthority + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 407"},
        {"the secret, to a server the channel does not name",
         "GET " + toDecoy + " HTTP/1.1\r\n" + secret + "\r\n", "HTTP/1.1 403"},
        {"the secret, a tunnel to it",
         "CONNECT " + decoyAuthority + " HTTP/1.1\r\n" + secret + "\r\n", "HTTP/1.1 403"},
    };
    for (const auto& c : cases) {
        const QByteArray answer = ask(port, c.request);
        EXPECT_TRUE(answer.startsWith(c.answer)) << c.what << ": " << answer.toStdString();
    }
    if (geteuid() == 0) {
        EXPECT_EQ(askAsAnotherAccount(port, "GET " + toDecoy + " HTTP/1.1\r\n" + secret + "\r\n"),
                  QByteArray())
            << "another account was answered";
        EXPECT_EQ(askAsAnotherAccount(port, "GET " + station().hlsUrl(0).toLatin1() +
                                                " HTTP/1.1\r\n" + secret + "\r\n"),
                  QByteArray())
            << "another account reached the channel's own server";
    }
    EXPECT_EQ(decoy.requestCount("/x"), 0) << "a request reached the decoy";
    EXPECT_TRUE(playsOn(t, 2)) << t.player->statusText().toStdString();

    // A single-rate channel needs no relay: the one left goes once its core lets go of the
    // channel (a channel left plays on hidden for some seconds, for a quick way back).
    t.player->setURL(station().hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    EXPECT_TRUE(relayOf(t).isEmpty()) << relayOf(t).toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            return !probe.waitForConnected(1000);
        },
        30000))
        << "the relay still listens after the switch";
}

TEST(RelayWhileAChannelPlays, AFloodOfConnectionsLeavesTheChannelPlaying) {
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    HttpTestServer channel;
    serveMaster(channel);
    PlayerUnderTest t;
    t.player->setURL(channel.url("/master.m3u8"));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    const QUrl proxy = relayOf(t);
    ASSERT_GT(proxy.port(), 0);
    Flood flood(quint16(proxy.port()), 9000);
    EXPECT_TRUE(playsOn(t, 10)) << "the channel stops under a flood: "
                                << t.player->statusText().toStdString();
    EXPECT_GT(flood.waitUntilOpened(), 1000) << "the flood did not start";
    EXPECT_TRUE(playsOn(t, 5)) << "the channel stops under a flood: "
                               << t.player->statusText().toStdString();
    // The test's own, the player's and the relay's memory together.
    EXPECT_LT(residentMiB(), 600);
}

// The program ends with thousands of connections held on its relay, in each of these ways: "close"
// as a window is, "exit" at once from inside its event loop, as when the display goes away.
void endsCleanlyWithConnectionsHeld(std::initializer_list<const char*> ways) {
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    HttpTestServer channel;
    serveMaster(channel);
    for (const char* how : ways) {
        QProcess program;
        program.start(QStringLiteral(QUORVANE_RELAY_EXIT_PROGRAM), {channel.url("/master.m3u8")});
        ASSERT_TRUE(program.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                program.waitForReadyRead(100);
                said += program.readAllStandardOutput();
                return said.contains('\n') || program.state() == QProcess::NotRunning;
            },
            60000));
        const quint16 port = quint16(said.mid(said.indexOf("relay ") + 6).trimmed().toInt());
        ASSERT_GT(port, 0) << how << ": " << said.toStdString();
        Flood flood(port, 5000);
        EXPECT_GT(flood.waitUntilOpened(), 1000) << how << ": the flood did not start";
        program.write(QByteArray(how) + '\n');
        ASSERT_TRUE(program.waitForFinished(30000)) << how;
        const QByteArray errors = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
            << how << ": " << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << how << ": " << errors.toStdString();
        for (const char* sign : {"corrupted", "QSocketNotifier", "Destroyed while", "double free"})
            EXPECT_FALSE(errors.contains(sign)) << how << ": " << errors.toStdString();
    }
}

TEST(RelayWhileAChannelPlays, TheProgramExitsCleanlyWithConnectionsHeld) {
    endsCleanlyWithConnectionsHeld({"close"});
}

TEST(RelayWhileAChannelPlays, TheProgramSurvivesExitFromItsEventLoop) {
    endsCleanlyWithConnectionsHeld({"exit"});
}

}  // namespace
