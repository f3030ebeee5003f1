// The relay an engine's HTTP requests go through, spoken to as FFmpeg speaks to a proxy, in
// front of a real HTTP server on 127.0.0.1: what it passes on, what it refuses, what it counts,
// and how it takes an engine off the network.
#include "platform/media/link_relay.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include "fixtures/http_test_server.h"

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

QByteArray proxyGet(const HttpTestServer& server, const QString& path) {
    return "GET " + server.url(path).toLatin1() +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
           "\r\nUser-Agent: engine\r\nProxy-Connection: keep-alive\r\nConnection: "
           "keep-alive\r\nProxy-Authorization: Basic c2VjcmV0\r\n\r\n";
}

TEST(LinkRelay, PassesARequestOnAsTheServerExpectsIt) {
    HttpTestServer server;
    server.respond("/live/seg1.ts", 200, {{"Content-Type", "video/mp2t"}}, QByteArray(100000, 'x'));
    LinkRelay relay;
    ASSERT_FALSE(relay.proxyUrl().isEmpty());
    EXPECT_TRUE(relay.proxyUrl().startsWith("http://127.0.0.1:"));
    RelayClient client(relay);
    ASSERT_TRUE(client.connected());
    client.send(proxyGet(server, "/live/seg1.ts?token=a%2Fb%20c"));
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

    RelayClient dead(relay);
    dead.send("GET " + HttpTestServer::refusedUrl("/a").toLatin1() + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(dead.readUntilClosed(5000).startsWith("HTTP/1.1 502"))
        << "a server that refuses the connection is no answer";
}

TEST(LinkRelay, TunnelsAConnectionForTls) {
    HttpTestServer server;
    server.respond("/key", 200, {}, "0123456789abcdef");
    LinkRelay relay;
    RelayClient client(relay);
    ASSERT_TRUE(client.connected());
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.port());
    client.send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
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
    RelayClient client(relay);
    client.send(proxyGet(server, "/slow.ts"));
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
    RelayClient download(relay);
    download.send(proxyGet(server, "/endless.ts"));
    ASSERT_GT(download.readFor(300).size(), 10000) << "the endless answer does not come";
    relay.cut();
    QTest::qWait(200);
    const qint64 sentAtCut = server.bytesSent("/endless.ts");
    download.readFor(300);
    EXPECT_LE(server.bytesSent("/endless.ts") - sentAtCut, 512 * 1024)
        << "the server went on sending after the cut";
    EXPECT_FALSE(download.closed()) << "a cut download ends, and the engine would report it";

    RelayClient later(relay);
    later.send(proxyGet(server, "/index.m3u8"));
    EXPECT_TRUE(later.readFor(500).isEmpty()) << "a request after the cut was answered";
    EXPECT_EQ(server.requestCount("/index.m3u8"), 0);

    relay.reopen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.closed(); }, 2000))
        << "the stream let go of keeps its connections";
    RelayClient again(relay);
    again.send(proxyGet(server, "/index.m3u8"));
    EXPECT_EQ(bodyOf(again.readUntilClosed(5000)), "#EXTM3U\n");
}

// An engine that reads slowly holds the link back through the relay as it would without it: the
// relay keeps no more than a little of the answer.
TEST(LinkRelay, AnEngineThatStopsReadingHoldsTheServerBack) {
    HttpTestServer server;
    server.respondEndlessly("/endless.ts", QByteArray(4096, 'e'));
    LinkRelay relay;
    QTcpSocket idle;
    const QUrl proxy(relay.proxyUrl());
    idle.setReadBufferSize(4096);
    idle.connectToHost(proxy.host(), quint16(proxy.port()));
    ASSERT_TRUE(idle.waitForConnected(3000));
    idle.write(proxyGet(server, "/endless.ts"));
    idle.flush();
    QTest::qWait(1500);
    const qint64 sent = server.bytesSent("/endless.ts");
    QTest::qWait(1000);
    // The kernel's buffers on both loopback connections take some megabytes; then it stops.
    EXPECT_EQ(server.bytesSent("/endless.ts"), sent) << "the relay reads on for an engine that "
                                                        "does not";
    EXPECT_LT(sent, 64 * 1024 * 1024);
}

}  // namespace
