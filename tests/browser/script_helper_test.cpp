#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <iostream>

#include "browser_test_support.h"
#include "fixtures/qt_printers.h"

namespace {

const QString scriptPath = "/data.js";
const QString goodCatalogue = "var myname='-,一台,二台'; var myurl='-,http://a/1,http://a/2';";

double cpuSecondsOfThisProcess() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Scripts that a time limit inside the engine cannot stop, or that would take
// all memory. Each load fails, the program keeps none of it, and a good
// catalogue then loads.
struct HostileCase {
    const char* name;
    QByteArray script;
    // The most the test process's own peak resident size may grow during the
    // load; the helper holds the script's memory, not the program.
    qint64 maxGrowthMiB;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase hostileCases[] = {
    {"CatchesTheInterruptInRecursion",
     "function f(n){try{return f(n+1)+1}catch(e){return f(n+1)}}f(0)", 64},
    {"CatchesTheInterruptInALoop", "for(;;){try{for(;;){}}catch(e){}}", 64},
    {"HugeString", "var big='x'.repeat(2**30)", 64},
    {"HugeArray", "var a=[];for(;;)a.push(new Array(1e6).fill(1))", 64},
    // Fits in the helper but its text is far past what the program reads back.
    {"HugeVariable", "var myname='x'.repeat(2**26)", 64},
    // The engine crashes on these once an allocation fails at the memory limit.
    {"ArrayOfAThousandMillion", "new Array(1e9).fill(0)", 64},
    {"EvalOfTwentyMillionStatements", "eval('var z=1;'.repeat(2e7))", 64},
};

class HostileScript : public BrowserFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileScript, FailsTheLoadLeavesNothingRunningAndTheNextLoadWorks) {
    const HostileCase& c = GetParam();
    control->setLimits({2000, 300, 16 * 1024 * 1024});
    server.respond(scriptPath, 200, {}, c.script);
    process_usage::resetPeakResident();
    const qint64 residentBefore = process_usage::peakResidentMiB();
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(false));
    const qint64 growth = process_usage::peakResidentMiB() - residentBefore;
    EXPECT_LE(growth, c.maxGrowthMiB);
    EXPECT_EQ(script("myname"), std::nullopt);

    // Nothing of the script is left running: no helper, no busy worker.
    EXPECT_EQ(process_usage::childProcesses(), QList<int>{});
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    const double cpuBefore = cpuSecondsOfThisProcess();
    QTest::qWait(500);
    std::cout << "[ info ] " << c.name << ": program peak grew " << growth
              << " MiB, largest helper peak " << process_usage::childrenPeakResidentMiB()
              << " MiB, CPU over the next 500 ms "
              << int((cpuSecondsOfThisProcess() - cpuBefore) * 1000) << " ms\n";

    server.respond(scriptPath, 200, {}, gbEncoded(goodCatalogue));
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), QString::fromUtf8("-,一台,二台"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileScript, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The helper's system call filter, seen from the program: a call the engine
// never needs (the network, another program, a file opened for writing,
// tracing or signalling another process) ends the helper at once with
// SIGSYS, and the load fails cleanly; what the engine does need still works.
// The calls are made by the test program's own helper (test_main.cpp) once
// every wall stands, as an engine taken over by a script would make them.
struct FilteredCallCase {
    const char* name;
    const char* call;
    bool allowed;
};

void PrintTo(const FilteredCallCase& c, std::ostream* out) { *out << c.name; }

class FilteredCall : public BrowserFixture,
                     public ::testing::WithParamInterface<FilteredCallCase> {};

QStringList* capturedWarnings = nullptr;

void captureWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (capturedWarnings) capturedWarnings->append(text);
}

TEST_P(FilteredCall, EndsTheHelperUnlessTheEngineNeedsIt) {
    const FilteredCallCase& c = GetParam();
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing"), made = dir.filePath("made");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const bool rewrites = QByteArray(c.call) == "open-for-reading-and-writing";
    qputenv("QUORVANE_TEST_HELPER_CALL", c.call);
    qputenv("QUORVANE_TEST_HELPER_FILE", QFile::encodeName(rewrites ? existing : made));
    server.respond(scriptPath, 200, {}, gbEncoded(goodCatalogue));
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    control->setSilent(false);
    writeCataloguePage(server.url(scriptPath));
    const std::optional<bool> loaded = waitForLoad();
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    qunsetenv("QUORVANE_TEST_HELPER_CALL");
    qunsetenv("QUORVANE_TEST_HELPER_FILE");

    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, c.allowed) << warnings.join('\n').toStdString();
    if (c.allowed) {
        EXPECT_EQ(script("myname"), QString::fromUtf8("-,一台,二台"));
    } else {
        EXPECT_EQ(script("myname"), std::nullopt);
        EXPECT_TRUE(warnings.join('\n').contains(QString("signal %1").arg(SIGSYS)))
            << warnings.join('\n').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(made)) << "no file was made";
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    EXPECT_EQ(process_usage::childProcesses(), QList<int>{});

    // Nothing of it stays: the next load works.
    control->setSilent(true);
    ASSERT_TRUE(control->Refresh());
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), QString::fromUtf8("-,一台,二台"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FilteredCall,
    ::testing::Values(
        FilteredCallCase{"Socket", "socket", false}, FilteredCallCase{"Connect", "connect", false},
        FilteredCallCase{"Execve", "execve", false},
        FilteredCallCase{"OpenForWriting", "open-for-writing", false},
        FilteredCallCase{"OpenForReadingAndWriting", "open-for-reading-and-writing", false},
        FilteredCallCase{"Ptrace", "ptrace", false}, FilteredCallCase{"Fork", "fork", false},
        FilteredCallCase{"SignalTheProgram", "signal-the-program", false},
        FilteredCallCase{"OpenForReading", "open-for-reading", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A helper that did not see the script through is told in the log as what
// ended it, neither as a script error nor as a failed download; those keep
// their own words. %1 in a line is the script's address.
struct HelperEndCase {
    const char* name;
    QByteArray script;  // null: the server refuses the connection
    BrowserControl::Limits limits;
    const char* logged;
};

void PrintTo(const HelperEndCase& c, std::ostream* out) { *out << c.name; }

constexpr qint64 kCap = 16 * 1024 * 1024;
// Goes on however often the engine's interrupt comes.
const QByteArray catchesTheInterrupt =
    "function f(n){try{return f(n+1)+1}catch(e){return f(n+1)}}f(0)";

const HelperEndCase helperEndCases[] = {
    // The engine's regular expression parser recurses once for each group,
    // past the end of the helper's stack.
    {"NestedGroupsCrashTheEngine",
     "new RegExp('('.repeat(200000)+')'.repeat(200000))",
     {2000, 1000, kCap},
     "Catalogue script could not be run: its helper died of signal 11 (Segmentation fault)"},
    // The engine throws std::bad_alloc for the string it cannot make.
    {"StringDoubledToTheMemoryLimit",
     "var s='x';for(;;)s+=s",
     {2000, 10000, kCap},
     "Catalogue script could not be run: its helper ran out of memory (512 MiB for the script)"},
    // The engine's own heap: it crashes on the page it did not get.
    {"ObjectsToTheMemoryLimit",
     "var a=[];for(;;)a.push({x:1})",
     {2000, 10000, kCap},
     "Catalogue script could not be run: its helper ran out of memory (512 MiB for the script)"},
    // Two seconds of processor time come long before the deadline, however busy the machine.
    {"InterruptCaughtToTheCpuLimit",
     catchesTheInterrupt,
     {2000, 300, kCap, 600000},
     "Catalogue script could not be run: its helper was ended at its CPU time limit of 2 s, "
     "signal 24 (CPU time limit exceeded)"},
    // Half a second of wall time, far from two seconds of processor time.
    {"InterruptCaughtToTheDeadline",
     catchesTheInterrupt,
     {2000, 300, kCap, 200},
     "Catalogue script could not be run: its helper was killed at the deadline (300 ms for the "
     "script and 200 ms to start)"},
    {"StoppedByTheEngine",
     "for(;;){}",
     {2000, 300, kCap},
     "Script error: %1: stopped: ran out of time"},
    {"Throws",
     "throw new Error('broken')",
     {2000, 1000, kCap},
     "Script error: %1: uncaught exception: Error: broken"},
    {"ConnectionRefused",
     QByteArray(),
     {2000, 1000, kCap},
     "Download failed: %1: Connection refused"},
};

class HelperEnd : public BrowserFixture, public ::testing::WithParamInterface<HelperEndCase> {};

TEST_P(HelperEnd, IsLoggedAsWhatEndedIt) {
    const HelperEndCase& c = GetParam();
    control->setLimits(c.limits);
    QString address = HttpTestServer::refusedUrl(scriptPath);
    if (!c.script.isNull()) {
        server.respond(scriptPath, 200, {}, c.script);
        address = server.url(scriptPath);
    }
    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    control->setSilent(false);
    writeCataloguePage(address);
    // The processor time limit's case takes seconds of it, however long they come in.
    const bool ended = QTest::qWaitFor([&] { return loads->count() > loadsSeen; }, 120000);
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    ASSERT_TRUE(ended);
    EXPECT_EQ(waitForLoad(), std::optional(false));
    EXPECT_EQ(warnings, QStringList{QString::fromLatin1(c.logged).replace("%1", address)});
    EXPECT_EQ(script("myname"), std::nullopt);
    EXPECT_EQ(process_usage::childProcesses(), QList<int>{});
}

INSTANTIATE_TEST_SUITE_P(Ends, HelperEnd, ::testing::ValuesIn(helperEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no user namespace can be made (a kernel or container that forbids
// them) the helper stays in the system's network; the program says so on
// standard error, once however many loads it runs, and the loads still work.
bool namespacesHere() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0
                                                                                             : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SharedNetworkNote : public BrowserFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SharedNetworkNote, SaidOnceWhenTheHelperCannotLeaveTheNetwork) {
    const bool forbidden = GetParam();
    server.respond(scriptPath, 200, {}, gbEncoded(goodCatalogue));
    QProcess probe;
    probe.start(QStringLiteral(SHARED_NETWORK_PROBE),
                {server.url(scriptPath), forbidden ? "no-namespaces" : "namespaces"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(probe.readAllStandardOutput(), "ok\nok\n");
    const int expected = forbidden || !namespacesHere() ? 1 : 0;
    EXPECT_EQ(errors.count("user namespaces are not available"), expected) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Helper, SharedNetworkNote, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "NoNamespaces" : "Namespaces");
                         });

// The helper's memory limit must leave room for the biggest catalogue the
// program accepts: just under 16 MiB of GB2312, of mostly Chinese names (two
// bytes a character) or of plain ASCII (which the engine holds at twice its
// size).
class BiggestCatalogue : public BrowserFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(BiggestCatalogue, RunsWithinTheHelpersLimits) {
    const bool chinese = GetParam();
    const qint64 cap = 16 * 1024 * 1024;
    QStringList names{QString::fromUtf8("频道列表")}, urls{"-"};
    qint64 size = 0;
    for (int i = 1; size < cap - 200 * 1024; ++i) {
        names.append(chinese ? QString::fromUtf8("测试频道第%1号台高清").arg(i)
                             : QStringLiteral("ceshi pindao di %1 hao tai gaoqing").arg(i));
        urls.append(QStringLiteral("http://203.0.113.7:8080/live/%1/index.m3u8").arg(i));
        // Nine Chinese characters of two bytes each, or 32 ASCII ones; the digits; two commas.
        size += (chinese ? 18 : 32) + QString::number(i).size() + urls.last().size() + 2;
    }
    const QString myname = names.join(','), myurl = urls.join(',');
    const QByteArray body =
        gbEncoded("var myname=\"" + myname + "\";\nvar myurl=\"" + myurl + "\";\n");
    ASSERT_LE(body.size(), cap);
    ASSERT_GE(body.size(), cap - 1024 * 1024);
    server.respond(scriptPath, 200, {}, body);
    control->setLimits({});  // the real limits
    writeCataloguePage(server.url(scriptPath));
    ASSERT_EQ(waitForLoad(), std::optional(true));
    EXPECT_EQ(script("myname"), myname);
    EXPECT_EQ(script("myurl"), myurl);
    std::cout << "[ info ] " << body.size() / 1024 << " KiB catalogue: largest helper peak "
              << process_usage::childrenPeakResidentMiB() << " MiB\n";
}

INSTANTIATE_TEST_SUITE_P(Shapes, BiggestCatalogue, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "ChineseNames" : "AsciiNames");
                         });

}  // namespace
