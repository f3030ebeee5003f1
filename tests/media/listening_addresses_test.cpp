// A catalogue names servers to connect to; it can never make the player accept
// connections, and UDP only from the multicast group it names. The kernel's socket tables
// show what was bound.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "player_test_support.h"

namespace {

// A port nothing uses just now (bound and closed again).
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The addresses (as the kernel's tables write them, hex) that sockets of this machine have
// bound with the port, TCP or UDP.
QStringList boundAddresses(quint16 port) {
    QStringList addresses;
    for (const char* table :
         {"/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        file.readLine();  // the column names
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 2) continue;
            bool ok = false;
            const qsizetype colon = fields[1].lastIndexOf(':');
            const uint local = fields[1].mid(colon + 1).toUInt(&ok, 16);
            if (ok && local == port) addresses << QString::fromLatin1(fields[1].left(colon));
        }
    }
    return addresses;
}

bool portBound(quint16 port) { return !boundAddresses(port).isEmpty(); }

enum class Expect { Refused, FailsToPlay, BindsTheGroupOnly };

struct ListenCase {
    const char* name;
    const char* address;  // %1: the port
    Expect expect;
};

void PrintTo(const ListenCase& c, std::ostream* out) { *out << c.name; }

class ListeningAddress : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListeningAddress, OpensNoListeningSocket) {
    const ListenCase& c = GetParam();
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    ASSERT_FALSE(portBound(port));
    QString address = QString::fromUtf8(c.address).arg(port);

    // Served as a plain playlist: libmpv puts its entry in place of the
    // address it was given.
    HttpTestServer server;
    if (c.expect == Expect::FailsToPlay) {
        server.respond("/list.m3u", 200, {{"Content-Type", "audio/x-mpegurl"}},
                       "#EXTM3U\n#EXTINF:-1,x\n" + address.toUtf8() + "\n");
        address = server.url("/list.m3u");
    }

    PlayerUnderTest t;
    t.player->setURL(address);
    switch (c.expect) {
        case Expect::Refused:
            EXPECT_EQ(t.player->statusText(), QStringLiteral("不支持的地址"));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return t.player->engineProperty("idle-active") == "yes"; }, 10000));
            break;
        case Expect::FailsToPlay:
            EXPECT_TRUE(t.waitForSettledFailure(20000)) << "state " << t.player->playState();
            EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
            break;
        case Expect::BindsTheGroupOnly:
            // UDP joins the multicast group it names, as IPTV does, bound to the group's
            // address (239.255.77.1 as /proc/net/udp writes it): nothing sent to the port from
            // elsewhere reaches it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return portBound(port); }, 10000));
            EXPECT_EQ(boundAddresses(port), QStringList{QStringLiteral("014DFFEF")});
            EXPECT_NE(t.player->statusText(), QStringLiteral("不支持的地址"));
            return;
    }
    // A listener would be bound by now; give a slow one a moment more.
    QTest::qWait(500);
    EXPECT_FALSE(portBound(port)) << address.toStdString();
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ListeningAddress,
    ::testing::Values(
        ListenCase{"SrtListener", "srt://127.0.0.1:%1?mode=listener", Expect::Refused},
        ListenCase{"SrtRendezvous", "srt://127.0.0.1:%1?mode=rendezvous", Expect::Refused},
        ListenCase{"SrtListenerUpperCase", "SRT://0.0.0.0:%1?latency=20&mode=listener",
                   Expect::Refused},
        ListenCase{"RtmpListen", "rtmp://127.0.0.1:%1/live/x listen=1", Expect::Refused},
        ListenCase{"RtmpListenOption", "rtmp://127.0.0.1:%1/live/x?rtmp_listen=1", Expect::Refused},
        ListenCase{"HttpListen", "http://127.0.0.1:%1/x?listen=1", Expect::Refused},
        ListenCase{"PlaylistNamingAListener", "srt://127.0.0.1:%1?mode=listener",
                   Expect::FailsToPlay},
        ListenCase{"UdpUnicast", "udp://127.0.0.1:%1", Expect::Refused},
        ListenCase{"UdpOnEveryInterface", "udp://@:%1", Expect::Refused},
        ListenCase{"RtpListening", "rtp://@:%1", Expect::Refused},
        ListenCase{"PlaylistNamingUnicastUdp", "udp://127.0.0.1:%1", Expect::FailsToPlay},
        ListenCase{"UdpMulticastGroup", "udp://@239.255.77.1:%1", Expect::BindsTheGroupOnly}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
