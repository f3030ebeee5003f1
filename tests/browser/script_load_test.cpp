/*
 * Serves small scripts from a local HTTP server, lets the catalogue page load them through the
 * browser control and compares the variables read back with the expected text. Single loads are
 * rows of a table run by one parameterised test; loads that need their own page, limits or message
 * handler are separate tests below it. In either kind the server's answer and the limits are set
 * before the page is written, because writing it starts the load, and variables are read after
 * waitForLoad returns.
 */
#include <QElapsedTimer>
#include <QStringEncoder>
#include <functional>

#include "browser_test_support.h"

namespace {

using Headers = HttpTestServer::Headers;
const QString scriptPath = "/ferndrop/updata/tv/data.js";
// The leading comma makes the first entry of the list empty, and it has to survive. The
// traditional characters and 镕 lie outside plain GB2312, so a script labelled gb2312 reads right
// only with a decoder for the wider GBK or GB18030 set.
const QString chineseNames = QString::fromUtf8(",中央一台,湖南卫视,鳳凰衛視,镕");

struct LoadCase {
    const char* name;
    // Installs the server's behaviour and returns the script's address.
    std::function<QString(HttpTestServer&)> serve;
    // How the load should end. The reads are checked after a failed load too, where they expect no
    // value.
    bool ok;
    // Expected readings after the load: a variable and its text (nothing: the read fails).
    QList<QPair<QString, std::optional<QString>>> reads;
    // The three limits are the time to fetch in ms, the time to run in ms, and the script's size
    // in bytes. A row lowers just the one it is meant to hit, so that the others can't be what
    // ends its load.
    BrowserControl::Limits limits = {2000, 1000, 16 * 1024 * 1024};
};

// GoogleTest finds this by argument lookup and shows the row's name in its messages instead of a
// dump of the struct's bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// Returns the address it has just set up, so that a row's function can be a single return
// statement.
QString serveScript(HttpTestServer& server, const QByteArray& body, const Headers& headers = {}) {
    server.respond(scriptPath, 200, headers, body);
    return server.url(scriptPath);
}

const QString bigUrl = QString("http://a/b,").repeated(3);

// The rows copy chineseNames and bigUrl while statics are initialised, in order of definition, so
// those strings must stay above this table.
const LoadCase loadCases[] = {
    {"Gb2312ScriptNamedByTheElement",
     [](HttpTestServer& s) {
         return serveScript(
             s, gbEncoded("var myname='" + chineseNames + "';var myurl='" + bigUrl + "';"),
             {{"Content-Type", "application/javascript"}});
     },
     true,
     {{"myname", chineseNames}, {"myurl", bigUrl}}},
    {"HttpCharsetWinsOverTheElement",
     [](HttpTestServer& s) {
         // The body is UTF-8, so a decoder that ignored the header and took GB2312 would give
         // other characters. The quotes around the charset have to come off before it is looked
         // up.
         return serveScript(s, QString("var myname='" + chineseNames + "';").toUtf8(),
                            {{"Content-Type", "text/javascript; charset=\"UTF-8\""}});
     },
     true,
     {{"myname", chineseNames}}},
    {"HttpGbkCharsetOnUtf8Label",
     [](HttpTestServer& s) {
         return serveScript(s, gbEncoded("var myname='" + chineseNames + "';"),
                            {{"Content-Type", "text/javascript;charset=x-gbk"}});
     },
     true,
     {{"myname", chineseNames}}},
    {"BogusHttpCharsetFallsBackToGb2312",
     [](HttpTestServer& s) {
         return serveScript(s, gbEncoded("var myname='" + chineseNames + "';"),
                            {{"Content-Type", "text/javascript; charset=x-bogus"}});
     },
     true,
     {{"myname", chineseNames}}},
    {"Utf16HttpCharsetOnByteTextFallsBackToGb2312",
     [](HttpTestServer& s) {
         // UTF-16 would fold each two bytes into one character, 'v' and 'a' of "var" for instance,
         // and leave no script to run. Such a label is therefore passed over for GB2312.
         return serveScript(s, gbEncoded("var myname='" + chineseNames + "';"),
                            {{"Content-Type", "text/javascript; charset=utf-16"}});
     },
     true,
     {{"myname", chineseNames}}},
    {"Utf8ByteOrderMarkWins",
     [](HttpTestServer& s) {
         return serveScript(s,
                            "\xEF\xBB\xBF" + QString("var myname='" + chineseNames + "';").toUtf8(),
                            {{"Content-Type", "text/javascript; charset=gb2312"}});
     },
     true,
     {{"myname", chineseNames}}},
    {"RedirectIsFollowed",
     [](HttpTestServer& s) {
         s.respond("/moved.js", 302, {{"Location", s.url(scriptPath).toUtf8()}}, "");
         serveScript(s, "var myname='a,b';");
         return s.url("/moved.js");
     },
     true,
     {{"myname", "a,b"}}},
    {"SlowServerStillArrives",
     [](HttpTestServer& s) {
         s.respondSlowly(scriptPath, 200, {}, "var myname='slow,but,whole';", 5, 40);
         return s.url(scriptPath);
     },
     true,
     {{"myname", "slow,but,whole"}}},
    {"NumbersReadAsScriptText",
     [](HttpTestServer& s) {
         // The array reads as its joined text, "1,2". An assignment without var makes a global as
         // well, so plain is found, while a name that was not set gives no value.
         return serveScript(s, "var count = 12; var ratio = 0.5; var list = [1,2]; plain = true;");
     },
     true,
     {{"count", "12"}, {"ratio", "0.5"}, {"list", "1,2"}, {"plain", "true"}, {"absent", {}}}},
    {"LetAndConstAreNotPageVariables",
     [](HttpTestServer& s) {
         // Top-level let and const don't become properties of the global object, as var does. The
         // value of kept shows that the script did run.
         return serveScript(s, "let myname = 'a'; const myurl = 'b'; var kept = 'c';");
     },
     true,
     {{"myname", {}}, {"myurl", {}}, {"kept", "c"}}},
    {"ReplacingStringChangesNothing",
     [](HttpTestServer& s) {
         // The script swaps the built-ins before its variables are read. Reading through its
         // String would give "fake" for n, and listing names through its Object.keys would find
         // none.
         return serveScript(s,
                            "var myname = 'x,y'; var n = 7; String = function() { return 'fake'; };"
                            "Object.keys = function() { return []; };");
     },
     true,
     {{"myname", "x,y"}, {"n", "7"}}},
    {"ThrowingScriptLeavesNothing",
     [](HttpTestServer& s) { return serveScript(s, "var myname = 'a'; throw 5;"); },
     false,
     {{"myname", {}}}},
    {"SyntaxErrorLeavesNothing",
     [](HttpTestServer& s) { return serveScript(s, "var myname = 'a'; var = ;"); },
     false,
     {{"myname", {}}}},
    {"EndlessLoopIsStopped",
     [](HttpTestServer& s) { return serveScript(s, "var myname = 'a'; for (;;) {}"); },
     false,
     {{"myname", {}}},
     {2000, 300, 16 * 1024 * 1024}},
    {"EndlessToStringIsStopped",
     [](HttpTestServer& s) {
         // The script itself ends at once; only turning myname into text loops. That the load
         // fails shows the conversion happens before the load is reported and counts against the
         // run time limit.
         return serveScript(s, "var myname = { toString: function() { for (;;) {} } };");
     },
     false,
     {{"myname", {}}},
     {2000, 300, 16 * 1024 * 1024}},
    {"NotFound",
     [](HttpTestServer& s) {
         // The error page is a valid script, so myname would be set if the body were run in spite
         // of the 404.
         s.respond(scriptPath, 404, {}, "var myname = 'error page';");
         return s.url(scriptPath);
     },
     false,
     {{"myname", {}}}},
    {"ConnectionRefused",
     [](HttpTestServer&) { return HttpTestServer::refusedUrl(scriptPath); },
     false,
     {{"myname", {}}}},
    {"ServerNeverAnswers",
     [](HttpTestServer& s) {
         s.hang(scriptPath);
         return s.url(scriptPath);
     },
     false,
     {{"myname", {}}},
     {300, 1000, 16 * 1024 * 1024}},
    {"DeclaredSizeOverTheCap",
     [](HttpTestServer& s) {
         // 14 bytes before the letters, 2000 letters and 2 after make 2016 bytes against a cap of
         // 1000.
         return serveScript(s, "var myname = '" + QByteArray(2000, 'a') + "';");
     },
     false,
     {{"myname", {}}},
     {2000, 1000, 1000}},
    {"StreamedSizeOverTheCap",
     [](HttpTestServer& s) {
         // No Content-Length: only the bytes received tell the size.
         s.handle(scriptPath, [](const HttpTestServer::Request&,
                                 const HttpTestServer::ResponderPtr& responder) {
             responder->sendHead(200);
             responder->write("var myname = '");
             for (int i = 1; i <= 20; ++i) {
                 // A piece of 100 bytes goes out every 10 ms. Nine of them with the 14 bytes of
                 // the start make 914; the tenth, at 100 ms, makes 1014 and passes the cap of
                 // 1000.
                 responder->after(10 * i, [responder] { responder->write(QByteArray(100, 'a')); });
             }
             // Comes after the last piece, sent at 200 ms, and completes a valid script well
             // within the 2000 ms limit, so only the size can make this load fail.
             responder->after(300, [responder] {
                 responder->write("';");
                 responder->close();
             });
         });
         return s.url(scriptPath);
     },
     false,
     {{"myname", {}}},
     {2000, 1000, 1000}},
};

class ScriptLoadTest : public BrowserFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ScriptLoadTest, ReadsTheVariablesOfTheScript) {
    const LoadCase& c = GetParam();
    control->setLimits(c.limits);
    // The row's function runs first, as the argument, so the server is ready before the page asks
    // for the script.
    writeCataloguePage(c.serve(server));
    EXPECT_TRUE(control->Document()->isLoading());
    // The result is an optional: one without a value equals neither true nor false, so it can't
    // pass for a load that failed as expected.
    EXPECT_EQ(waitForLoad(), std::optional(c.ok));
    EXPECT_FALSE(control->Document()->isLoading());
    for (const auto& [variable, expected] : c.reads) {
        EXPECT_EQ(script(variable), expected) << variable.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLoadTest, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ScriptRunTest = BrowserFixture;

TEST_F(ScriptRunTest, EndlessLoopStopsAtAboutTheTimeLimit) {
    control->setLimits({2000, 300, 1024});
    server.respond(scriptPath, 200, {}, "for (;;) {}");
    writeCataloguePage(server.url(scriptPath));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(waitForLoad(), std::optional(false));
    // Reported, not asserted: timing belongs to benchmarks.
    std::cout << "[ info ] endless script stopped after " << clock.elapsed()
              << " ms for a 300 ms limit\n";
}

TEST_F(ScriptRunTest, EngineOffersNothingOfTheHost) {
    // typeof gives "undefined" for a name that doesn't exist instead of throwing, so one script
    // can ask for all six.
    serveScript(server,
                "var seen = [typeof print, typeof console, typeof Qt, typeof XMLHttpRequest,"
                " typeof gc, typeof require].join(',');");
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("seen"), "undefined,undefined,undefined,undefined,undefined,undefined");
}

TEST_F(ScriptRunTest, EveryScriptOfThePageRunsInOrderInOnePage) {
    server.respond("/one.js", 200, {}, "var a = 'one'; var shared = 1;");
    // Needs what the first script left behind: run first or in a page of its own, it would throw
    // because a is not defined. In order, shared goes from 1 to 2.
    server.respond("/two.js", 200, {}, "var b = a + '+two'; shared += 1;");
    ASSERT_TRUE(control->Navigate("about:blank"));
    control->Document()->Write("<body><script src='" + server.url("/one.js") +
                               "'></script><script src=\"" + server.url("/two.js") +
                               "\"></script></body>");
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("b"), "one+two");
    EXPECT_EQ(script("shared"), "2");
}

TEST_F(ScriptRunTest, ReportsScriptErrorsUnlessSilent) {
    // Static because a Qt message handler is a plain function pointer: the lambda can't capture,
    // and so can't reach a local list.
    static QStringList warnings;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg) warnings.append(message);
        });
    serveScript(server, "throw new Error('catalogue is broken');");
    for (const bool silent : {false, true}) {
        // Both rounds share the list and the control; without this the warning of the first round
        // would count against the silent one.
        warnings.clear();
        control->setSilent(silent);
        EXPECT_EQ(control->Silent(), silent);
        writeCataloguePage(server.url(scriptPath));
        EXPECT_EQ(waitForLoad(), std::optional(false));
        const bool reported = warnings.join('\n').contains("catalogue is broken");
        EXPECT_EQ(reported, !silent) << warnings.join('\n').toStdString();
    }
    // The handler serves the whole process, so the earlier one must be put back. The checks above
    // are EXPECTs, which don't leave the test before this line.
    qInstallMessageHandler(previous);
}

}  // namespace
