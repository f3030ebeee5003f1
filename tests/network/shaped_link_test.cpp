// The shaped line itself: the playback tests are only worth what its shape is.
#include "fixtures/shaped_link.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <memory>

#include "fixtures/http_test_server.h"

namespace {

class ShapedLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OWN_NETWORK();
        server.respond(QStringLiteral("/megabyte"), 200, {}, QByteArray(1 << 20, 'x'));
        server.respond(QStringLiteral("/small"), 200, {}, QByteArray("ok"));
        // Some 500 loopback packets of 64 KiB: enough for a share of 3 % to show.
        server.respond(QStringLiteral("/32-megabytes"), 200, {}, QByteArray(32 << 20, 'x'));
    }

    // Starts a request; done() tells when it finished and how many bytes came.
    struct Fetch {
        std::unique_ptr<QNetworkReply> reply;
        QElapsedTimer clock;
        bool done() const { return reply->isFinished(); }
    };
    std::unique_ptr<Fetch> fetch(const QString& path) {
        auto f = std::make_unique<Fetch>();
        f->clock.start();
        f->reply.reset(network.get(QNetworkRequest(server.url(path))));
        return f;
    }
    // Milliseconds the request took; -1 when it did not finish within timeoutMs.
    qint64 timed(const QString& path, int timeoutMs) {
        const std::unique_ptr<Fetch> f = fetch(path);
        if (!QTest::qWaitFor([&] { return f->done(); }, timeoutMs)) return -1;
        return f->reply->error() == QNetworkReply::NoError ? f->clock.elapsed() : -1;
    }

    HttpTestServer server;
    ShapedLink link{server.port()};
    QNetworkAccessManager network;
};

// Lower bounds only: they show the shape is there, whatever else the machine is doing.
TEST_F(ShapedLinkTest, RateAndDelayHoldTheTrafficBack) {
    struct Case {
        const char* what;
        double megabits;  // 0: no rate
        int delayMs;
        const char* path;
        qint64 atLeastMs;
    };
    const Case cases[] = {
        // 8 Mbit at 2 Mbit/s is 4 s; the bucket's burst saves a little of it.
        {"2 Mbit/s", 2, 0, "/megabyte", 3500},
        {"1 Mbit/s", 1, 0, "/megabyte", 7000},
        // Connect, then ask and answer: two round trips of twice the delay.
        {"100 ms each way", 0, 100, "/small", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.megabits > 0) {
            ASSERT_TRUE(link.setRate(c.megabits)) << link.errorString().toStdString();
        } else {
            link.unlimited();
        }
        ASSERT_TRUE(link.setDelayAndLoss(c.delayMs, 0)) << link.errorString().toStdString();
        const qint64 ms = timed(QLatin1String(c.path), 30000);
        ASSERT_GE(ms, 0) << "the request did not finish";
        EXPECT_GE(ms, c.atLeastMs);
    }
}

TEST_F(ShapedLinkTest, NothingPassesACutLineAndAllPassesOnceRestored) {
    ASSERT_TRUE(link.cut()) << link.errorString().toStdString();
    const std::unique_ptr<Fetch> during = fetch(QStringLiteral("/small"));
    QTest::qWait(3000);
    EXPECT_FALSE(during->done()) << "a request got through a cut line";
    ASSERT_TRUE(link.restore());
    // TCP tries its connection again after a growing pause: 1, 3, 7, 15 s after the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return during->done(); }, 20000));
    EXPECT_EQ(during->reply->error(), QNetworkReply::NoError);
}

TEST_F(ShapedLinkTest, LossDropsItsShareOfPackets) {
    ASSERT_TRUE(link.setDelayAndLoss(0, 0.03)) << link.errorString().toStdString();
    ASSERT_GE(timed(QStringLiteral("/32-megabytes"), 60000), 0);
    // The counts come from the queue's own thread; dropped ones are retransmitted.
    const double share = double(link.packetsDropped()) / double(link.packetsSeen());
    EXPECT_GT(share, 0.01) << link.packetsDropped() << " of " << link.packetsSeen();
    EXPECT_LT(share, 0.06) << link.packetsDropped() << " of " << link.packetsSeen();
}

}  // namespace
