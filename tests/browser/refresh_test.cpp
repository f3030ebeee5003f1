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

TEST_F(RefreshTest, RefreshAndRetryJoinAFetchStillUnderWay) {
    // A slow link: the loading window's refresh and a Retry come while the
    // page's first download is still arriving; both wait for it instead of
    // starting again, so one request carries the whole load.
    const QByteArray body = "var myname = 'slow,link';" + QByteArray(40000, ' ');
    server.respondSlowly(scriptPath, 200, {}, body, 1000, 40);
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(scriptPath) == 1; }, 10000));
    QTest::qWait(100);
    ASSERT_TRUE(control->Refresh());
    QTest::qWait(100);
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "slow,link");
    EXPECT_EQ(server.requestCount(scriptPath), 1);
    EXPECT_FALSE(loads->wait(500));  // the replaced loads report nothing
}

// A load stopped while its script was still arriving (the loading window
// gave up on a slow link): the download goes on, and a load that starts
// within the fresh time after it arrived uses its text without asking the
// server again; once used, or after that time, the script is fetched anew.
struct StoppedCase {
    const char* name;
    int freshMs;
    int waitAfterArrivalMs;
    int requestsAfterRefresh;
};

void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

class StoppedLoad : public BrowserFixture, public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(StoppedLoad, ADownloadThatArrivesLateIsUsedWhileFresh) {
    const StoppedCase& c = GetParam();
    BrowserControl::Limits limits = control->limits();
    limits.unclaimedFreshMs = c.freshMs;
    control->setLimits(limits);
    std::atomic<int> served = 0;
    std::atomic<bool> allSent = false;
    server.handle(scriptPath, [&](const HttpTestServer::Request&,
                                  const HttpTestServer::ResponderPtr& responder) {
        const QByteArray body =
            "var myname = 'late " + QByteArray::number(++served) + "';" + QByteArray(9000, ' ');
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        for (int piece = 0; piece < 10; ++piece) {
            responder->after(60 * piece,
                             [responder, &allSent, piece, chunk = body.mid(piece * 903, 903)] {
                                 responder->write(chunk);
                                 if (piece == 9) {
                                     responder->close();
                                     allSent = true;
                                 }
                             });
        }
    });
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(scriptPath) == 1; }, 10000));
    control->Stop();
    EXPECT_FALSE(control->Document()->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return allSent.load(); }, 10000));
    QTest::qWait(200 + c.waitAfterArrivalMs);
    EXPECT_EQ(loads->count(), 0) << "a stopped load reports nothing";

    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), QString("late %1").arg(c.requestsAfterRefresh));
    EXPECT_EQ(server.requestCount(scriptPath), c.requestsAfterRefresh);

    // Taken once: the next refresh asks the server.
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(server.requestCount(scriptPath), c.requestsAfterRefresh + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedLoad,
                         ::testing::Values(StoppedCase{"RefreshWhileFresh", 30000, 0, 1},
                                           StoppedCase{"RefreshAfterTheFreshTime", 300, 600, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped while its script was running (the loading window closed while the
// helper worked): the script has been tried, and the next load asks the
// server, which may have mended it. Kept, a script that never ends would be
// run again on every Retry and the mended one never fetched.
struct RunningCase {
    const char* name;
    const char* firstScript;
};

void PrintTo(const RunningCase& c, std::ostream* out) { *out << c.name; }

class StoppedWhileRunning : public BrowserFixture,
                            public ::testing::WithParamInterface<RunningCase> {};

// The first answer is the case's script, every later one the mended script.
void serveMendedAfterTheFirst(HttpTestServer& server, std::atomic<int>& served,
                              const QByteArray& first) {
    server.handle(scriptPath, [&served, first](const HttpTestServer::Request&,
                                               const HttpTestServer::ResponderPtr& responder) {
        const QByteArray body = ++served == 1 ? first : QByteArray("var myname = 'mended';");
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        responder->write(body);
        responder->close();
    });
}

TEST_P(StoppedWhileRunning, TheNextLoadAsksTheServer) {
    control->setLimits({2000, 3000, 1024});
    std::atomic<int> served = 0;
    serveMendedAfterTheFirst(server, served, GetParam().firstScript);
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !process_usage::childProcesses().isEmpty(); }, 10000));
    control->Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return process_usage::childProcesses().isEmpty(); }, 5000))
        << "the helper is stopped";
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "mended");
    EXPECT_EQ(server.requestCount(scriptPath), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppedWhileRunning,
    ::testing::Values(RunningCase{"NeverEnds", "var myname = 'stuck'; for (;;) {}"},
                      RunningCase{"Slow",
                                  "var t = Date.now(); while (Date.now() - t < 800) {} "
                                  "var myname = 'slow';"}),
    [](const auto& info) { return std::string(info.param.name); });

// A download that arrived after its load gave up is used by the next load,
// which tries it; stopped while that run goes on, it is not used again.
TEST_F(RefreshTest, ALateDownloadIsTriedOnce) {
    control->setLimits({2000, 3000, 1024});
    std::atomic<int> served = 0;
    std::atomic<bool> allSent = false;
    server.handle(scriptPath, [&](const HttpTestServer::Request&,
                                  const HttpTestServer::ResponderPtr& responder) {
        if (++served > 1) {
            const QByteArray body = "var myname = 'mended';";
            responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
            responder->write(body);
            return responder->close();
        }
        const QByteArray body = "var myname = 'stuck'; for (;;) {}" + QByteArray(900, ' ');
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        responder->after(400, [responder, &allSent, body] {
            responder->write(body);
            responder->close();
            allSent = true;
        });
    });
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount(scriptPath) == 1; }, 10000));
    control->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return allSent.load(); }, 10000));
    QTest::qWait(200);

    ASSERT_TRUE(control->Refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !process_usage::childProcesses().isEmpty(); }, 10000))
        << "the late download runs";
    EXPECT_EQ(server.requestCount(scriptPath), 1) << "taken without asking the server";
    control->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return process_usage::childProcesses().isEmpty(); }, 5000));

    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "mended");
    EXPECT_EQ(server.requestCount(scriptPath), 2);
}

TEST_F(RefreshTest, ResultOfAReplacedRunNeverLands) {
    // The first script is still running when the refresh comes: its result
    // must not land after the newer one.
    control->setLimits({2000, 3000, 1024});
    std::atomic<int> served = 0;
    server.handle(scriptPath, [&served](const HttpTestServer::Request&,
                                        const HttpTestServer::ResponderPtr& responder) {
        const QByteArray number = QByteArray::number(++served);
        const QByteArray body = "var t = Date.now(); while (Date.now() - t < " +
                                QByteArray(number == "1" ? "800" : "0") +
                                ") {} var myname = 'load " + number + "';";
        responder->sendHead(200, {{"Content-Length", QByteArray::number(body.size())}});
        responder->write(body);
        responder->close();
    });
    writeCataloguePage(server.url(scriptPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !process_usage::childProcesses().isEmpty(); }, 10000));
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), "load 2");
    EXPECT_FALSE(loads->wait(1500));
    EXPECT_EQ(script("myname"), "load 2");
}

// A repeated fetch asks whether the catalogue changed, as a browser's refresh
// does: an unchanged one comes back as 304 with no body and the text already
// fetched is used again; a changed one is read afresh; a server that gives no
// validator is simply asked again.
struct ConditionalCase {
    const char* name;
    bool entityTag, lastModified;  // validators the server gives
    bool changed;                  // the catalogue changes between the loads
    int secondStatus;
    QString secondText;
};

void PrintTo(const ConditionalCase& c, std::ostream* out) { *out << c.name; }

class ConditionalRefresh : public BrowserFixture,
                           public ::testing::WithParamInterface<ConditionalCase> {};

TEST_P(ConditionalRefresh, UnchangedCatalogueIsNotSentAgain) {
    const ConditionalCase& c = GetParam();
    std::atomic<int> version = 1;
    std::atomic<int> lastStatus = 0;
    server.handle(scriptPath, [&, c](const HttpTestServer::Request& request,
                                     const HttpTestServer::ResponderPtr& responder) {
        const QByteArray v = QByteArray::number(version.load());
        const QByteArray tag = "\"v" + v + "\"";
        const QByteArray date = "Mon, 0" + v + " Jun 2026 08:00:00 GMT";
        HttpTestServer::Headers headers;
        if (c.entityTag) headers.append({"ETag", tag});
        if (c.lastModified) headers.append({"Last-Modified", date});
        const bool current = (c.entityTag && request.header("If-None-Match") == tag) ||
                             (c.lastModified && request.header("If-Modified-Since") == date);
        if (current) {
            lastStatus = 304;
            responder->sendHead(304, headers);
            return responder->close();
        }
        lastStatus = 200;
        const QByteArray body = "var myname = 'version " + v + "';";
        headers.append({"Content-Length", QByteArray::number(body.size())});
        responder->sendHead(200, headers);
        responder->write(body);
        responder->close();
    });
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(true));
    ASSERT_EQ(script("myname"), "version 1");
    EXPECT_TRUE(server.lastRequest(scriptPath)->header("If-None-Match").isEmpty());

    if (c.changed) version = 2;
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(lastStatus.load(), c.secondStatus);
    EXPECT_EQ(script("myname"), c.secondText);
    const auto request = server.lastRequest(scriptPath);
    EXPECT_EQ(request->header("If-None-Match").isEmpty(), !c.entityTag);
    EXPECT_EQ(request->header("If-Modified-Since").isEmpty(), !c.lastModified);
    EXPECT_EQ(server.requestCount(scriptPath), 2);

    // The text reused after a 304 stays the one to ask about next time.
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(lastStatus.load(), c.entityTag || c.lastModified ? 304 : 200);
    EXPECT_EQ(script("myname"), c.secondText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionalRefresh,
    ::testing::Values(
        ConditionalCase{"UnchangedWithEntityTag", true, false, false, 304, "version 1"},
        ConditionalCase{"UnchangedWithLastModified", false, true, false, 304, "version 1"},
        ConditionalCase{"UnchangedWithBoth", true, true, false, 304, "version 1"},
        ConditionalCase{"ChangedWithEntityTag", true, false, true, 200, "version 2"},
        ConditionalCase{"ChangedWithLastModified", false, true, true, 200, "version 2"},
        ConditionalCase{"NoValidatorsFetchedAgain", false, false, false, 200, "version 1"},
        ConditionalCase{"NoValidatorsChanged", false, false, true, 200, "version 2"}),
    [](const auto& info) { return std::string(info.param.name); });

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
