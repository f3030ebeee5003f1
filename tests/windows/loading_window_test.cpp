#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "catalogue/catalogue_load.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/readfrm.h"
#include "fixtures/modal_answerer.h"
#include "platform/browser/browser_control.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "window_test_support.h"

namespace {

enum class Serve { Catalogue, NotFound, Hang, NamesOnly, Throws };

struct LoadCase {
    const char* name;
    Serve serve;
    bool failed;
    QStringList names;  // the names list afterwards ({} = still absent)
    bool urlsLoaded;
};

class LoadingWindowTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadingWindowTest, ClosesOnTheThirtyFourthTickWithTheOutcome) {
    const LoadCase& c = GetParam();
    CatalogueStation station;
    switch (c.serve) {
        case Serve::Catalogue:
            station.serveCatalogue({"电视台", "东方卫视", "湖南卫视"},
                                   {"-", "http://127.0.0.1:1/a", "http://127.0.0.1:1/b"});
            break;
        case Serve::NotFound:
            station.serveNotFound();
            break;
        case Serve::Hang:
            station.hang();
            break;
        case Serve::NamesOnly:
            station.serveScript(gb2312("var myname=\"电视台,东方卫视\";"));
            break;
        case Serve::Throws:
            station.serveScript("var myname='a,b'; throw new Error('broken');");
            break;
    }

    BrowserControl webData;
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    Readfrm window(webData, nullptr);
    QStringList labels;
    QObject::connect(&window, &QDialog::finished, [&] { labels << window.Label1->text(); });
    QElapsedTimer clock;
    clock.start();
    window.exec();

    EXPECT_EQ(window.ticks(), 34);
    EXPECT_GE(window.processWidthTwips(), 5000);
    EXPECT_GE(clock.elapsed(), 34 * 80 - 100);
    EXPECT_EQ(window.readFailed(), c.failed);
    EXPECT_EQ(Module1::ChannelNames.isLoaded(), !c.names.isEmpty());
    if (!c.names.isEmpty()) {
        EXPECT_EQ(Module1::ChannelNames.items(), c.names);
    }
    EXPECT_EQ(Module1::ChannelUrls.isLoaded(), c.urlsLoaded);
    EXPECT_EQ(labels.value(0), c.failed ? QStringLiteral("正在连接网络数据库 ……")
                                        : QStringLiteral("正在处理下载中的数据 ……"));
}

INSTANTIATE_TEST_SUITE_P(
    Readfrm, LoadingWindowTest,
    ::testing::Values(
        LoadCase{"Success", Serve::Catalogue, false, {"电视台", "东方卫视", "湖南卫视"}, true},
        LoadCase{"NotFound", Serve::NotFound, true, {}, false},
        // The refresh has not finished when the bar is full: the load failed.
        LoadCase{"NoAnswer", Serve::Hang, true, {}, false},
        // Names are replaced before the addresses fail to read.
        LoadCase{"AddressesMissing", Serve::NamesOnly, true, {"电视台", "东方卫视"}, false},
        LoadCase{"ScriptThrows", Serve::Throws, true, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A catalogue whose helper crashed or ran out of memory is a failed read like
// any other (the retry prompt follows), but the log tells it from a script
// that threw and from a download that failed. The lists read before stay.
struct FailedReadCase {
    const char* name;
    QByteArray script;   // null: the server answers 404
    const char* logged;  // how the line starts; %1: the catalogue's address
};

void PrintTo(const FailedReadCase& c, std::ostream* out) { *out << c.name; }

QStringList* loggedWarnings = nullptr;

void logWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (loggedWarnings && type == QtWarningMsg) loggedWarnings->append(text);
}

class FailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedRead, SetsTheFailureAndLogsWhatFailed) {
    const FailedReadCase& c = GetParam();
    CatalogueStation station;
    const QStringList oldNames{"标题", "旧台"}, oldUrls{"-", "http://127.0.0.1:1/old"};
    Module1::ChannelNames.assign(oldNames);
    Module1::ChannelUrls.assign(oldUrls);
    if (c.script.isNull())
        station.serveNotFound();
    else
        station.serveScript(c.script);
    BrowserControl webData;
    // The page's first load fails as well; only the loading window's is looked at.
    webData.setSilent(true);
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !webData.Document()->isLoading(); }, 20000));
    webData.setSilent(false);

    QStringList warnings;
    loggedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(logWarning);
    Readfrm window(webData, nullptr);
    window.exec();
    qInstallMessageHandler(previous);
    loggedWarnings = nullptr;

    EXPECT_TRUE(window.readFailed());
    const QRegularExpression loadLine("^(Catalogue script|Script error|Script not read|Download)");
    const QStringList lines = warnings.filter(loadLine);
    ASSERT_EQ(lines.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString(c.logged).replace("%1", Settings::catalogueAddress())))
        << lines[0].toStdString();
    EXPECT_EQ(Module1::ChannelNames.items(), oldNames);
    EXPECT_EQ(Module1::ChannelUrls.items(), oldUrls);
}

INSTANTIATE_TEST_SUITE_P(
    Readfrm, FailedRead,
    ::testing::Values(
        FailedReadCase{
            "HelperCrashes", "new RegExp('('.repeat(200000)+')'.repeat(200000))",
            "Catalogue script could not be run: its helper died of signal 11 (Segmentation fault)"},
        FailedReadCase{"HelperRunsOutOfMemory", "var s='x';for(;;)s+=s",
                       "Catalogue script could not be run: its helper ran out of memory (512 MiB "
                       "for the script)"},
        FailedReadCase{"ScriptThrows", "var myname='a,b'; throw new Error('broken');",
                       "Script error: %1: uncaught exception: Error: broken"},
        FailedReadCase{"NotFound", QByteArray(), "Download failed: %1: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails after the names were replaced: the new names stay, beside
// the addresses of the catalogue before.
TEST(LoadingWindow, FailingAfterTheNamesKeepsTheNewNamesAndTheOldAddresses) {
    CatalogueStation station;
    const QStringList oldUrls{"-", "http://127.0.0.1:1/old-a", "http://127.0.0.1:1/old-b"};
    Module1::ChannelNames.assign(QStringList{"标题", "旧台甲", "旧台乙"});
    Module1::ChannelUrls.assign(oldUrls);
    station.serveScript(gb2312("var myname=\"电视台,东方卫视,湖南卫视\";"));
    BrowserControl webData;
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    EXPECT_FALSE(Readfrm::load(webData, nullptr)) << "the addresses could not be read";
    EXPECT_EQ(Module1::ChannelNames.items(), (QStringList{"电视台", "东方卫视", "湖南卫视"}));
    EXPECT_EQ(Module1::ChannelUrls.items(), oldUrls);
}

TEST(LoadingWindow, ReadsAfterTheRefreshNotTheEarlierLoad) {
    // The page loaded an old catalogue at start; the network then goes
    // down. The read must not report the old data as a fresh success.
    CatalogueStation station;
    station.serveCatalogue({"标题", "旧台"}, {"-", "http://127.0.0.1:1/old"});
    BrowserControl webData;
    QSignalSpy loaded(&webData, &BrowserControl::loadFinished);
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    ASSERT_TRUE(loaded.wait(5000));

    station.serveNotFound();
    EXPECT_FALSE(Readfrm::load(webData, nullptr)) << "the read failed";
    EXPECT_FALSE(Module1::ChannelNames.isLoaded());
}

TEST(LoadingWindow, SlowLinkLoadsAfterAFewRetries) {
    // 81 KB at 25 KB/s takes 3.3 s, more than one loading window waits after
    // its refresh. Each window's refresh joins the download still under way
    // instead of starting it again, so the catalogue arrives within a few
    // windows (the first started when the page was written, as at start-up).
    CatalogueStation station;
    QByteArray body =
        gb2312("var myname=\"电视台,慢台\";\nvar myurl=\"-,http://127.0.0.1:1/a\";\n");
    body += "//" + QByteArray(81 * 1024 - body.size() - 3, '-') + "\n";
    station.server().respondSlowly(QString::fromLatin1(Settings::kCataloguePath), 200,
                                   {{"Content-Type", "application/javascript"}}, body, 2500, 100);
    BrowserControl webData;
    webData.setSilent(true);
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    bool readdataErr = true;
    int windows = 0;
    while (readdataErr && windows < 6) {
        readdataErr = !Readfrm::load(webData, nullptr);
        ++windows;
    }
    EXPECT_FALSE(readdataErr) << "after " << windows << " loading windows";
    EXPECT_EQ(Module1::ChannelNames.items(), QStringList({"电视台", "慢台"}));
    // At most one download started anew, when the first ended between two windows.
    EXPECT_LE(station.server().requestCount(QString::fromLatin1(Settings::kCataloguePath)), 2);
    std::cout << "[ info ] slow link: " << windows << " loading windows\n";
}

TEST(LoadingWindow, CatalogueArrivingAfterTheWindowGaveUpLoadsOnRetry) {
    // 93 KB at 25 KB/s with no validators takes about 3.7 s: the first window
    // gives up at its last tick and the download completes while the retry
    // prompt is up. Retry, pressed a few seconds later as a person reads the
    // prompt, takes the text that arrived instead of downloading it again
    // (which would again take longer than a window waits, on every Retry).
    CatalogueStation station;
    QByteArray body =
        gb2312("var myname=\"电视台,迟到台\";\nvar myurl=\"-,http://127.0.0.1:1/a\";\n");
    body += "//" + QByteArray(93 * 1024 - body.size() - 3, '-') + "\n";
    const QString path = QString::fromLatin1(Settings::kCataloguePath);
    station.server().respondSlowly(path, 200, {{"Content-Type", "application/javascript"}}, body,
                                   2500, 100);
    BrowserControl webData;
    webData.setSilent(true);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));

    ModalAnswerer answerer;
    qint64 retryAtMs = 0;
    answerer.expect(QStringLiteral("网络故障"), [&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        QTimer::singleShot(3000, box, [&, box] {
            retryAtMs = clock.elapsed();
            // Should the second window fail too, the user gives up there.
            answerer.expect(QStringLiteral("网络故障"),
                            ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
            box->button(QMessageBox::Retry)->click();
        });
    });
    EXPECT_TRUE(loadCatalogueWithRetry(webData, nullptr, RetryPromptModality::OwnerModal));
    EXPECT_EQ(answerer.pending(), 1);
    EXPECT_EQ(answerer.seenTitles().count("Data Loading . . . . . ."), 2)
        << answerer.seenTitles().join(',').toStdString();
    EXPECT_GT(retryAtMs, body.size() / 2500 * 100 + 100) << "Retry came after the download";
    EXPECT_EQ(Module1::ChannelNames.items(), QStringList({"电视台", "迟到台"}));
    EXPECT_EQ(station.server().requestCount(path), 1);
}

// The program's own peak resident size, in MiB; resettable to the present size.
qint64 peakResidentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return 0;
}

void resetPeakResident() {
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

TEST(LoadingWindow, CommaFloodIsRefusedAndTheCatalogueKept) {
    // 58 bytes that the helper answers with two texts of 16.5 million commas:
    // split into lists, they took the program 2.6 GB and seconds of its
    // thread. They are refused as a failed load; the lists read before stay.
    CatalogueStation station;
    station.serveCatalogue({"电视台", "东方卫视"}, {"-", "http://127.0.0.1:1/a"});
    BrowserControl webData;
    webData.setSilent(true);
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    ASSERT_TRUE(Readfrm::load(webData, nullptr));
    ASSERT_EQ(Module1::ChannelNames.items(), QStringList({"电视台", "东方卫视"}));

    station.serveScript("var myname=new Array(16500001).join(\",\");var myurl=myname;");
    resetPeakResident();
    const qint64 before = peakResidentMiB();
    EXPECT_FALSE(Readfrm::load(webData, nullptr));
    const qint64 growth = peakResidentMiB() - before;
    EXPECT_EQ(webData.Document()->Script("myname")->size(), 16500000) << "the helper answered";
    EXPECT_EQ(Module1::ChannelNames.items(), QStringList({"电视台", "东方卫视"}));
    EXPECT_EQ(Module1::ChannelUrls.items(), QStringList({"-", "http://127.0.0.1:1/a"}));
    // Far from the gigabytes of a split: the two texts as the helper sent them.
    EXPECT_LT(growth, 400);
    std::cout << "[ info ] comma flood: the program's peak grew " << growth << " MiB\n";
}

TEST(LoadingWindow, EscapeDoesNotCloseItEarly) {
    CatalogueStation station;
    station.serveNotFound();
    BrowserControl webData;
    ASSERT_TRUE(startCataloguePage(webData, Settings::catalogueAddress()));
    Readfrm window(webData, nullptr);
    QTimer::singleShot(300, &window, [&] {
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
    });
    window.exec();
    EXPECT_EQ(window.ticks(), 34);
}

}  // namespace
