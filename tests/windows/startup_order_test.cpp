// Start-up's order of windows, watched on the start-up sequence itself: a
// program that runs it is copied into a fresh program folder, so the folder
// it finds tv.dat in is that one, and prints each window it shows or hides.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "fixtures/qt_printers.h"
#include "fixtures/window_titles.h"
#include "startup/rules/settings.h"
#include "window_test_support.h"

namespace {

QString shown(const QString& title) { return QStringLiteral("show ") + title; }
QString hidden(const QString& title) { return QStringLiteral("hide ") + title; }
QString mainShownWith(int entries) {
    return shown(kMainTitle) + QStringLiteral(" [%1]").arg(entries);
}

struct StartCase {
    const char* name;
    std::optional<QByteArray> tvDat;  // nullopt: a first run
    bool networkUp;
    const char* firstRunChoice;  // what the user picks in the first-run window
    QStringList windows;         // shown and hidden, in order
    std::optional<QByteArray> tvDatAfter;
    bool playerPageFails = false;  // writing the player page fails in the load handler
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartupOrderTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupOrderTest, MainWindowAppearsLastAndTheCatalogueLoadsOnce) {
    const StartCase& c = GetParam();
    CatalogueStation station;
    if (c.networkUp)
        station.serveCatalogue(kNames, kUrls);
    else
        station.serveNotFound();

    QTemporaryDir programDir, lockDir;
    ASSERT_TRUE(programDir.isValid() && lockDir.isValid());
    const QString program = programDir.filePath("quorvane");
    ASSERT_TRUE(QFile::copy(STARTUP_PROBE, program));
    const QString tvDat = programDir.filePath("tv.dat");
    if (c.tvDat) {
        QFile file(tvDat);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*c.tvDat);
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVANE_CATALOGUE_HOST", qEnvironmentVariable("QUORVANE_CATALOGUE_HOST"));
    env.insert("QUORVANE_PROBE_FIRST_RUN", c.firstRunChoice);
    env.insert("XDG_RUNTIME_DIR", lockDir.path());
    if (c.playerPageFails) env.insert("QUORVANE_PROBE_PLAYER_PAGE", "fail");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(120000)) << "start-up did not end";
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    const QStringList windows =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(windows, c.windows);
    EXPECT_EQ(windows.count(shown(kLoadingTitle)), c.windows.count(shown(kLoadingTitle)))
        << "the catalogue loads once, whichever way start-up went";
    if (c.playerPageFails) {
        EXPECT_EQ(station.server().requestCount(QString::fromLatin1(Settings::kCataloguePath)), 0)
            << "the catalogue page was started after the player page failed";
    }

    QFile after(tvDat);
    if (c.tvDatAfter) {
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), *c.tvDatAfter);
    } else {
        EXPECT_FALSE(after.exists());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupOrderTest,
    ::testing::Values(StartCase{"SubscriptionFilePresent",
                                QByteArray(" 0 \r\n"),
                                true,
                                "",
                                {shown(kLoadingTitle), hidden(kLoadingTitle), mainShownWith(4)},
                                QByteArray(" 0 \r\n")},
                      // The load handler ends at the failing player page, before the
                      // catalogue page: the load fails, and start-up still shows the window.
                      StartCase{"PlayerPageFails",
                                QByteArray(" 0 \r\n"),
                                true,
                                "",
                                {shown(kLoadingTitle), hidden(kLoadingTitle), shown(kRetryTitle),
                                 hidden(kRetryTitle), mainShownWith(0)},
                                QByteArray(" 0 \r\n"),
                                true},
                      // A failed load still ends with the main window, its list empty.
                      StartCase{"LoadFailsAndIsCancelled",
                                QByteArray(" 0 \r\n"),
                                false,
                                "",
                                {shown(kLoadingTitle), hidden(kLoadingTitle), shown(kRetryTitle),
                                 hidden(kRetryTitle), mainShownWith(0)},
                                QByteArray(" 0 \r\n")},
                      // The first-run window's choice loads the catalogue; start-up does not again.
                      StartCase{"FirstRunTakesEveryChannel",
                                std::nullopt,
                                true,
                                "default",
                                {shown(kFirstRunTitle), hidden(kFirstRunTitle),
                                 shown(kLoadingTitle), hidden(kLoadingTitle), mainShownWith(4)},
                                QByteArray(" 0 \r\n")},
                      // The main window waits for the options window the first-run window opened.
                      StartCase{"FirstRunSetsUpNowThenCancels",
                                std::nullopt,
                                true,
                                "setup",
                                {shown(kFirstRunTitle), hidden(kFirstRunTitle),
                                 shown(kLoadingTitle), hidden(kLoadingTitle), shown(kOptionsTitle),
                                 hidden(kOptionsTitle), mainShownWith(4)},
                                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
