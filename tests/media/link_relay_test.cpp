// The relay an engine's HTTP requests go through, spoken to as FFmpeg speaks to a proxy, in
// front of a real HTTP server on 127.0.0.1: what it passes on, what it refuses, what it counts,
// and how it takes an engine off the network.
#include "platform/media/channel/link_relay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <memory>
#include <vector>

#include "fixtures/another_account.h"
#include "fixtures/http_test_server.h"
#include "platform/media/engine/ffmpeg_log.h"
#include "platform/media/channel/relay_targets.h"

namespace {

// A client connection to the relay, read on the test's thread.
class RelayClient {
public:
    explicit RelayClient(const LinkRelay& relay) {
        const QUrl proxy(relay.proxyUrl());
        socket_.connectToHost(proxy.host(), quint16(proxy.port()));
        connected_ = socket_.waitForConnected(3000);
    }
    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // What came until the relay closed, or until ms ran out.
    QByteArray readUntilClosed(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (socket_.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
            socket_.waitForReadyRead(50);
            received_ += socket_.readAll();
        }
        received_ += socket_.readAll();
        return received_;
    }
    // What came within ms, the connection left open.
    QByteArray readFor(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            socket_.waitForReadyRead(20);
            received_ += socket_.readAll();
        }
        return received_;
    }
    bool closed() const { return socket_.state() != QAbstractSocket::ConnectedState; }

private:
    QTcpSocket socket_;
    bool connected_ = false;
    QByteArray received_;
};

QByteArray bodyOf(const QByteArray& answer) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

// What FFmpeg sends once asked for the secret: the proxy address's user part, as Basic.
QByteArray secretOf(const LinkRelay& relay) {
    const QUrl proxy(relay.proxyUrl());
    return "Basic " + (proxy.userName() + ':' + proxy.password()).toUtf8().toBase64();
}

QByteArray proxyGet(const LinkRelay& relay, const HttpTestServer& server, const QString& path) {
    return "GET " + server.url(path).toLatin1() +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
           "\r\nUser-Agent: engine\r\nProxy-Connection: keep-alive\r\nConnection: "
           "keep-alive\r\nProxy-Authorization: " +
           secretOf(relay) + "\r\n\r\n";
}

QByteArray proxyConnect(const LinkRelay& relay, quint16 port) {
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(port);
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
           "\r\nProxy-Authorization: " + secretOf(relay) + "\r\n\r\n";
}

// A relay for a channel on these servers.
void allowServers(LinkRelay& relay, std::initializer_list<const HttpTestServer*> servers) {
    QList<QUrl> addresses;
    for (const HttpTestServer* server : servers) addresses.append(QUrl(server->url("/")));
    relay.allowOnly(addresses);
}

TEST(LinkRelay, PassesARequestOnAsTheServerExpectsIt) {
    HttpTestServer server;
    server.respond("/live/seg1.ts", 200, {{"Content-Type", "video/mp2t"}}, QByteArray(100000, 'x'));
    LinkRelay relay;
    allowServers(relay, {&server});
    ASSERT_FALSE(relay.proxyUrl().isEmpty());
    EXPECT_TRUE(relay.proxyUrl().startsWith("http://quorvane:"));
    EXPECT_EQ(QUrl(relay.proxyUrl()).host(), "127.0.0.1");
    RelayClient client(relay);
    ASSERT_TRUE(client.connected());
    client.send(proxyGet(relay, server, "/live/seg1.ts?token=a%2Fb%20c"));
    const QByteArray answer = client.readUntilClosed(5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    EXPECT_EQ(bodyOf(answer).size(), 100000);
    EXPECT_TRUE(client.closed()) << "the relay keeps a connection open after its answer";

    const auto request = server.lastRequest("/live/seg1.ts");
    ASSERT_TRUE(request.has_value());
    // The path exactly as the engine wrote it, its escapes included.
    EXPECT_EQ(request->target, "/live/seg1.ts?token=a%2Fb%20c");
    EXPECT_EQ(request->header("User-Agent"), "engine");
    EXPECT_EQ(request->header("Connection"), "close");
    EXPECT_TRUE(request->header("Proxy-Authorization").isEmpty()) << "a proxy header went on";
    EXPECT_TRUE(request->header("Proxy-Connection").isEmpty()) << "a proxy header went on";

    const LinkRelay::Reading reading = relay.take();
    EXPECT_GE(reading.bytes, 100000) << "the answer came in uncounted";
    EXPECT_EQ(relay.take().bytes, 0) << "counted twice";
}

TEST(LinkRelay, RefusesWhatNoEngineAsksAProxy) {
    HttpTestServer server;
    server.respond("/a", 200, {}, "secret");
    LinkRelay relay;
    allowServers(relay, {&server});
    struct Case {
        const char* what;
        QByteArray request;
    };
    const QList<Case> cases = {
        // What a page in a browser sends to a local port.
        {"origin form", "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"another scheme", "GET file:///etc/passwd HTTP/1.1\r\n\r\n"},
        {"no host", "GET http:///a HTTP/1.1\r\n\r\n"},
        {"a broken request line", "GET\r\n\r\n"},
        {"an endless head", "GET http://127.0.0.1/a HTTP/1.1\r\nX: " + QByteArray(40000, 'y')},
    };
    for (const Case& c : cases) {
        RelayClient client(relay);
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        const QByteArray answer = client.readUntilClosed(3000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << c.what << ": " << answer.toStdString();
        EXPECT_TRUE(client.closed()) << c.what;
    }
    EXPECT_EQ(server.requestCount("/a"), 0);

    const QString refused = HttpTestServer::refusedUrl("/a");
    relay.allowOnly({QUrl(refused)});
    RelayClient dead(relay);
    dead.send("GET " + refused.toLatin1() + " HTTP/1.1\r\nProxy-Authorization: " + secretOf(relay) +
              "\r\n\r\n");
    EXPECT_TRUE(dead.readUntilClosed(5000).startsWith("HTTP/1.1 502"))
        << "a server that refuses the connection is no answer";
}

TEST(LinkRelay, TunnelsAConnectionForTls) {
    HttpTestServer server;
    server.respond("/key", 200, {}, "0123456789abcdef");
    LinkRelay relay;
    allowServers(relay, {&server});
    RelayClient client(relay);
    ASSERT_TRUE(client.connected());
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.port());
    client.send(proxyConnect(relay, server.port()));
    EXPECT_TRUE(client.readFor(500).startsWith("HTTP/1.1 200 Connection established\r\n\r\n"));
    // What goes through is the client's own business (TLS in real life).
    client.send("GET /key HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
    const QByteArray answer = client.readUntilClosed(5000);
    EXPECT_TRUE(answer.endsWith("0123456789abcdef")) << answer.toStdString();
    EXPECT_EQ(server.requestCount("/key"), 1);
}

// The link is what a download waits on: a server that sends slowly keeps it busy, and the
// relay's rate is the server's.
TEST(LinkRelay, TellsHowFastADownloadComesIn) {
    HttpTestServer server;
    // 100 KB at 20 KB every 100 ms: 200 KB/s for half a second.
    server.respondSlowly("/slow.ts", 200, {}, QByteArray(100000, 's'), 20000, 100);
    LinkRelay relay;
    allowServers(relay, {&server});
    RelayClient client(relay);
    client.send(proxyGet(relay, server, "/slow.ts"));
    EXPECT_EQ(bodyOf(client.readUntilClosed(5000)).size(), 100000);
    const LinkRelay::Reading reading = relay.take();
    EXPECT_GE(reading.bytes, 100000);
    EXPECT_GE(reading.busyMs, 300) << "the download's wait on the link went unseen";
    EXPECT_LE(reading.busyMs, 1500);
}

// A cut stops the download at once, hands on what had come, and holds every later request
// unanswered (so the engine plays on what it holds rather than reporting a failure); after
// reopen requests pass again.
TEST(LinkRelay, CutTakesTheEngineOffTheNetworkUntilReopened) {
    HttpTestServer server;
    server.respondEndlessly("/endless.ts", QByteArray(4096, 'e'));
    server.respond("/index.m3u8", 200, {}, "#EXTM3U\n");
    LinkRelay relay;
    allowServers(relay, {&server});
    RelayClient download(relay);
    download.send(proxyGet(relay, server, "/endless.ts"));
    ASSERT_GT(download.readFor(300).size(), 10000) << "the endless answer does not come";
    relay.cut();
    QTest::qWait(200);
    const qint64 sentAtCut = server.bytesSent("/endless.ts");
    download.readFor(300);
    EXPECT_LE(server.bytesSent("/endless.ts") - sentAtCut, 512 * 1024)
        << "the server went on sending after the cut";
    EXPECT_FALSE(download.closed()) << "a cut download ends, and the engine would report it";

    RelayClient later(relay);
    later.send(proxyGet(relay, server, "/index.m3u8"));
    EXPECT_TRUE(later.readFor(500).isEmpty()) << "a request after the cut was answered";
    EXPECT_EQ(server.requestCount("/index.m3u8"), 0);

    relay.reopen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.closed(); }, 2000))
        << "the stream let go of keeps its connections";
    RelayClient again(relay);
    again.send(proxyGet(relay, server, "/index.m3u8"));
    EXPECT_EQ(bodyOf(again.readUntilClosed(5000)), "#EXTM3U\n");
}

// An engine that reads slowly holds the link back through the relay as it would without it: the
// relay keeps no more than a little of the answer.
TEST(LinkRelay, AnEngineThatStopsReadingHoldsTheServerBack) {
    HttpTestServer server;
    server.respondEndlessly("/endless.ts", QByteArray(4096, 'e'));
    LinkRelay relay;
    allowServers(relay, {&server});
    QTcpSocket idle;
    const QUrl proxy(relay.proxyUrl());
    idle.setReadBufferSize(4096);
    idle.connectToHost(proxy.host(), quint16(proxy.port()));
    ASSERT_TRUE(idle.waitForConnected(3000));
    idle.write(proxyGet(relay, server, "/endless.ts"));
    idle.flush();
    QTest::qWait(1500);
    const qint64 sent = server.bytesSent("/endless.ts");
    QTest::qWait(1000);
    // The kernel's buffers on both loopback connections take some megabytes; then it stops.
    EXPECT_EQ(server.bytesSent("/endless.ts"), sent) << "the relay reads on for an engine that "
                                                        "does not";
    EXPECT_LT(sent, 64 * 1024 * 1024);
}

// Only the engine that was given the secret is served, and only towards the servers its channel
// names: a local process that is not the engine reaches nothing through the relay, by a plain
// request or through a tunnel.
TEST(LinkRelay, ServesTheEngineWithItsSecretTowardsTheChannelsServersAlone) {
    HttpTestServer channel, decoy;
    channel.respond("/a.ts", 200, {}, "channel");
    decoy.respond("/x", 200, {}, "decoy");
    LinkRelay relay;
    allowServers(relay, {&channel});
    EXPECT_FALSE(relay.proxyUrl().contains(QStringLiteral("@127.0.0.1:0")));
    EXPECT_GE(QUrl(relay.proxyUrl()).password().size(), 32) << "the secret is guessable";
    LinkRelay other;
    EXPECT_NE(QUrl(other.proxyUrl()).password(), QUrl(relay.proxyUrl()).password());

    const QByteArray toDecoy = decoy.url("/x").toLatin1();
    const QByteArray decoyAuthority = "127.0.0.1:" + QByteArray::number(decoy.port());
    struct Case {
        const char* what;
        QByteArray request;
        const char* answer;
    };
    const QList<Case> cases = {
        {"no secret", "GET " + toDecoy + " HTTP/1.1\r\n\r\n", "HTTP/1.1 407"},
        {"a wrong secret",
         "GET " + toDecoy + " HTTP/1.1\r\nProxy-Authorization: Basic cXVvcnZhbmU6eA==\r\n\r\n",
         "HTTP/1.1 407"},
        {"the secret, another server", proxyGet(relay, decoy, "/x"), "HTTP/1.1 403"},
        {"a tunnel without the secret", "CONNECT " + decoyAuthority + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 407"},
        {"a tunnel to another server", proxyConnect(relay, decoy.port()), "HTTP/1.1 403"},
        {"the secret of another relay", proxyGet(other, channel, "/a.ts"), "HTTP/1.1 407"},
    };
    for (const Case& c : cases) {
        RelayClient client(relay);
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        const QByteArray answer = client.readUntilClosed(3000);
        EXPECT_TRUE(answer.startsWith(c.answer)) << c.what << ": " << answer.toStdString();
        EXPECT_TRUE(client.closed()) << c.what;
    }
    EXPECT_EQ(decoy.requestCount("/x"), 0) << "a request reached the decoy";
    EXPECT_EQ(channel.requestCount("/a.ts"), 0);

    RelayClient first(relay);
    first.send("GET " + channel.url("/a.ts").toLatin1() + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(first.readUntilClosed(3000).contains("Proxy-Authenticate: Basic"))
        << "FFmpeg sends its secret only once asked for it";
    RelayClient engine(relay);
    engine.send(proxyGet(relay, channel, "/a.ts"));
    EXPECT_EQ(bodyOf(engine.readUntilClosed(5000)), "channel");
}

// Another account on the machine is turned away as it connects, even with the secret: it gets
// no answer at all.
TEST(LinkRelay, AnotherAccountIsTurnedAwayAsItConnects) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another account";
    HttpTestServer channel;
    channel.respond("/a.ts", 200, {}, "channel");
    LinkRelay relay;
    allowServers(relay, {&channel});
    EXPECT_EQ(askAsAnotherAccount(relay.port(), proxyGet(relay, channel, "/a.ts")), QByteArray())
        << "another account got an answer";
    EXPECT_EQ(channel.requestCount("/a.ts"), 0);
}

// The segments, keys and redirects that the channel's playlists name pass too, once the playlist
// that names them went through the relay.
TEST(LinkRelay, LearnsTheServersThePlaylistsAndRedirectsName) {
    HttpTestServer playlists, segments, keys, moved, decoy;
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"" +
                             keys.url("/k").toLatin1() + "\"\n#EXTINF:1,\n" +
                             segments.url("/s1.ts").toLatin1() + "\n#EXTINF:1,\nlocal.ts";
    playlists.respond("/v/index.m3u8", 200, {{"Content-Type", "application/vnd.apple.mpegurl"}},
                      media);
    playlists.respond("/go", 302, {{"Location", moved.url("/there.ts").toLatin1()}}, {});
    playlists.respond("/v/local.ts", 200, {}, "local");
    segments.respond("/s1.ts", 200, {}, "segment");
    keys.respond("/k", 200, {}, "key");
    moved.respond("/there.ts", 200, {}, "moved");
    LinkRelay relay;
    allowServers(relay, {&playlists});

    auto get = [&](const HttpTestServer& server, const QString& path) {
        RelayClient client(relay);
        client.send(proxyGet(relay, server, path));
        return client.readUntilClosed(5000);
    };
    EXPECT_TRUE(get(segments, "/s1.ts").startsWith("HTTP/1.1 403")) << "named before its playlist";
    EXPECT_TRUE(bodyOf(get(playlists, "/v/index.m3u8")).endsWith("local.ts"));
    EXPECT_EQ(bodyOf(get(segments, "/s1.ts")), "segment");
    EXPECT_EQ(bodyOf(get(keys, "/k")), "key");
    EXPECT_EQ(bodyOf(get(playlists, "/v/local.ts")), "local");
    EXPECT_TRUE(get(playlists, "/go").startsWith("HTTP/1.1 302"));
    EXPECT_EQ(bodyOf(get(moved, "/there.ts")), "moved");
    EXPECT_TRUE(get(decoy, "/s1.ts").startsWith("HTTP/1.1 403"));

    relay.allowOnly({QUrl(playlists.url("/"))});
    EXPECT_TRUE(get(segments, "/s1.ts").startsWith("HTTP/1.1 403"))
        << "a new channel keeps the last one's servers";
}

// What a playlist names is read from the answer however it is framed and however it comes in
// pieces; other answers teach nothing.
TEST(AnswerWatch, ReadsWhatAnAnswerNamesInAnyFraming) {
    const QByteArray playlist =
        "#EXTM3U\n#EXTINF:1,\nhttp://a.example:81/1.ts\n"
        "#EXT-X-MAP:URI=\"https://b.example/init.mp4\"\n"
        "#EXTINF:1,\r\nhttp://c.example/2.ts";  // no end of line
    struct Case {
        const char* what;
        QByteArray answer;
        QStringList learnt;
    };
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < playlist.size(); at += 13) {
        const QByteArray piece = playlist.mid(at, 13);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const QStringList all = {"a.example 81", "b.example 443", "c.example 80"};
    const QList<Case> cases = {
        {"with a length",
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(playlist.size()) + "\r\n\r\n" +
             playlist,
         all},
        {"chunked", chunked, all},
        {"until the server closes", "HTTP/1.0 200 OK\r\n\r\n" + playlist, all},
        {"a redirect",
         "HTTP/1.1 301 Moved\r\nLocation: //d.example:8080/x\r\n\r\n",
         {"d.example 8080"}},
        {"a segment", "HTTP/1.1 200 OK\r\n\r\nG\x40\x11\x10http://e.example/\n", {}},
        {"an error page", "HTTP/1.1 404 Not Found\r\n\r\n" + playlist, {}},
        {"compressed", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + playlist, {}},
    };
    const QStringList candidates = {"a.example 81", "b.example 443", "c.example 80",
                                    "d.example 8080", "e.example 80"};
    for (const Case& c : cases)
        for (const int piece : {1, 7, 100000}) {
            RelayTargets targets;
            AnswerWatch watch(targets, QUrl(QStringLiteral("http://origin.example/live/x.m3u8")));
            for (qsizetype at = 0; at < c.answer.size(); at += piece)
                watch.feed(c.answer.mid(at, piece));
            watch.finish();
            QStringList learnt;
            for (const QString& candidate : candidates) {
                const QStringList hostPort = candidate.split(QLatin1Char(' '));
                if (targets.allows(hostPort[0], hostPort[1].toInt())) learnt.append(candidate);
            }
            EXPECT_EQ(learnt, c.learnt) << c.what << ", in pieces of " << piece;
        }
}

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }

// A local process that floods the relay's port with connections that say nothing takes a few
// dozen of the relay's descriptors for a few seconds; the engine's request still passes.
TEST(LinkRelay, AFloodOfIdleConnectionsLeavesRoomForTheEngine) {
    HttpTestServer channel;
    channel.respond("/a.ts", 200, {}, QByteArray(50000, 'a'));
    LinkRelay relay;
    allowServers(relay, {&channel});
    const int before = openDescriptors();
    constexpr int kFlood = 400;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QStringLiteral("127.0.0.1"), relay.port());
    }
    for (auto& s : flood) s->waitForConnected(3000);
    QTest::qWait(300);
    // The test's own sockets, and what the relay holds of the other ends.
    EXPECT_LE(openDescriptors() - before, kFlood + 60) << "the relay holds every connection";

    RelayClient engine(relay);
    engine.send(proxyGet(relay, channel, "/a.ts"));
    EXPECT_EQ(bodyOf(engine.readUntilClosed(5000)).size(), 50000)
        << "the flood kept the engine out";

    // One that never says what it wants is let go of within seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto& s : flood) s->waitForReadyRead(0);
            return std::all_of(flood.begin(), flood.end(), [](const auto& s) {
                return s->state() != QAbstractSocket::ConnectedState;
            });
        },
        30000))
        << "idle connections are held on to";
}

// The relay's secret is in the proxy address libmpv is given and in every request FFmpeg makes
// of it: a log copied for diagnosis shows neither.
TEST(LinkRelay, ItsSecretNeverReachesTheLog) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"Set property: http-proxy=\"http://quorvane:0a1b2c@127.0.0.1:4000\" -> 1\n",
         "Set property: http-proxy=\"http://quorvane:(left out)@127.0.0.1:4000\" -> 1\n"},
        {"request: GET http://a/x HTTP/1.1\r\nProxy-Authorization: Basic cXVvcg==\r\nHost: a\r\n",
         "request: GET http://a/x HTTP/1.1\r\nProxy-Authorization: (left out)\r\nHost: a\r\n"},
        {"proxy-authorization: Basic cXVvcg==", "Proxy-Authorization: (left out)"},
        {"Opening http://example.com:80/a@b.ts\n", "Opening http://example.com:80/a@b.ts\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutSecrets(c.line), QByteArray(c.shown)) << c.line;
}

}  // namespace
