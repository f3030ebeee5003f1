#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <atomic>

#include "browser_test_support.h"
#include "catalogue/catalogue_page.h"

namespace {

const QString scriptPath = "/data.js";

// The answer changes with every request, so each load can be told apart.
void serveNumberedScripts(HttpTestServer& server, std::atomic<int>& served) {
    server.handle(scriptPath, [&served](const HttpTestServer::Request&,
                                        const HttpTestServer::ResponderPtr& responder) {
        const QByteArray body = "var myname = 'load " + QByteArray::number(++served) + "';";
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        responder->write(body);
        responder->close();
    });
}

using RefreshTest = BrowserFixture;

TEST_F(RefreshTest, RefreshFetchesAgainPastCachesAndReplacesTheVariables) {
    std::atomic<int> served = 0;
    serveNumberedScripts(server, served);
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "load 1");

    ASSERT_TRUE(control->Refresh());
    EXPECT_EQ(script("myname"), "load 1");  // kept until the new load has finished
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "load 2");
    EXPECT_EQ(server.requestCount(scriptPath), 2);
    const auto request = server.lastRequest(scriptPath);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->header("Cache-Control"), "no-cache");
}

TEST_F(RefreshTest, FailedRefreshLeavesNoVariables) {
    server.respond(scriptPath, 200, {}, "var myname = 'first';");
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(true));
    ASSERT_EQ(script("myname"), "first");

    struct Failure {
        const char* name;
        std::function<void()> install;
    };
    const Failure failures[] = {
        {"server error", [&] { server.respond(scriptPath, 500, {}, "var myname = 'oops';"); }},
        {"throws", [&] { server.respond(scriptPath, 200, {}, "var myname = 'half'; throw 1;"); }},
    };
    for (const Failure& failure : failures) {
        server.respond(scriptPath, 200, {}, "var myname = 'again';");
        ASSERT_TRUE(control->Refresh());
        ASSERT_EQ(waitForLoad(), std::optional(true));
        ASSERT_EQ(script("myname"), "again");
        failure.install();
        ASSERT_TRUE(control->Refresh());
        EXPECT_EQ(waitForLoad(), std::optional(false)) << failure.name;
        EXPECT_EQ(script("myname"), std::nullopt) << failure.name;
    }
}

TEST_F(RefreshTest, WriteThenRefreshAtOnceGivesOneLoadAndOneSignal) {
    std::atomic<int> served = 0;
    serveNumberedScripts(server, served);
    // The way the catalogue page is started: nothing waits between the steps.
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_FALSE(loads->wait(500));  // no second report for the replaced load
    EXPECT_EQ(loads->count(), 1);
    EXPECT_EQ(script("myname"), QString("load %1").arg(served.load()));

    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_FALSE(loads->wait(300));
    EXPECT_EQ(loads->count(), 2);
}

TEST_F(RefreshTest, ResultOfAReplacedLoadNeverLands) {
    // The first request is answered slowly, the second at once.
    std::atomic<int> served = 0;
    server.handle(scriptPath, [&served](const HttpTestServer::Request&,
                                        const HttpTestServer::ResponderPtr& responder) {
        const int number = ++served;
        const QByteArray body = "var myname = 'load " + QByteArray::number(number) + "';";
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        responder->after(number == 1 ? 800 : 0, [responder, body] {
            responder->write(body);
            responder->close();
        });
    });
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return served == 1; }, 10000));
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "load 2");
    EXPECT_FALSE(loads->wait(1500));
    EXPECT_EQ(script("myname"), "load 2");
}

TEST_F(RefreshTest, NavigatingAwayStopsTheLoadWithoutAReport) {
    server.hang(scriptPath);
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(scriptPath) == 1; }, 10000));
    ASSERT_TRUE(control->Navigate("about:blank"));
    EXPECT_FALSE(control->Document()->isLoading());
    EXPECT_FALSE(loads->wait(2500));  // past the transfer time-out of the old load
    EXPECT_EQ(script("myname"), std::nullopt);
}

TEST_F(RefreshTest, RefreshWithoutScriptsFinishesAtOnce) {
    ASSERT_TRUE(control->Navigate("about:blank"));
    ASSERT_TRUE(control->Refresh());
    EXPECT_EQ(waitForLoad(), std::optional(true));
}

TEST_F(RefreshTest, DestroyingTheControlWhileAScriptRunsIsSafe) {
    control->setLimits({2000, 60000, 1024});
    server.respond(scriptPath, 200, {}, "var myname = 'never'; for (;;) {}");
    for (const bool viaNavigate : {true, false}) {
        std::unique_ptr<BrowserControl> doomed = std::make_unique<BrowserControl>();
        doomed->setLimits(control->limits());
        doomed->setSilent(true);
        QSignalSpy doomedLoads(doomed.get(), &BrowserControl::loadFinished);
        ASSERT_TRUE(doomed->Navigate("about:blank"));
        const int before = server.requestCount(scriptPath);
        doomed->Document()->Write(cataloguePageText(server.url(scriptPath)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return server.requestCount(scriptPath) > before; }, 10000));
        QTest::qWait(200);  // let the script arrive and start running
        if (viaNavigate) {
            ASSERT_TRUE(doomed->Navigate("about:blank"));
            QTest::qWait(50);
            EXPECT_EQ(doomedLoads.count(), 0);
        }
        doomed.reset();
        // The stopped worker ends long before its 60 s limit.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
        QTest::qWait(50);
    }
}

}  // namespace
