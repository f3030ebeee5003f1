// A save killed half-way leaves its unfinished copy beside tv.dat; the next
// start of the real program removes it, and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fixtures/http_test_server.h"
#include "fixtures/saves_in_progress.h"
#include "startup/rules/settings.h"
#include "subscriptions/tv_dat.h"

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(AbandonedSave, TheNextStartRemovesItAndLeavesTheRest) {
    QTemporaryDir root;
    const QString program = root.filePath("program");
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program + "/quorvane"));
    const QString tvDat = program + "/tv.dat";
    ASSERT_TRUE(writeChosenSet(tvDat, {1}).ok);
    {
        QFile backup(program + "/tv.dat.backup");
        ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
        backup.write(" 0 \r\n");
    }

    // A save of a long list, killed while it writes.
    const QString left = killSaveHalfway(tvDat);
    ASSERT_FALSE(left.isEmpty()) << "the save was not caught half-way";

    // Another copy's save under way, in the same folder.
    SaveUnderWay save(tvDat);
    ASSERT_TRUE(save.ready());
    QStringList expected = entries(program);
    expected.removeAll(QFileInfo(left).fileName());

    HttpTestServer server;
    const QString cataloguePath = QString::fromLatin1(Settings::kCataloguePath);
    server.respond(cataloguePath, 404, {}, "none");
    QElapsedTimer clock;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVANE_CATALOGUE_HOST", "127.0.0.1:" + QString::number(server.port()));
    env.insert("XDG_RUNTIME_DIR", root.path());
    process.setProcessEnvironment(env);
    process.setProgram(program + "/quorvane");
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000));
    // The main window, made after the start has looked at the folder, asks
    // for the catalogue first.
    clock.start();
    while (server.requestCount(cataloguePath) < 1 && clock.elapsed() < 60000)
        if (process.waitForFinished(50)) break;
    EXPECT_GE(server.requestCount(cataloguePath), 1) << process.readAll().toStdString();
    EXPECT_EQ(entries(program), expected) << "only the killed save's file is gone";
    process.kill();
    process.waitForFinished(5000);
    EXPECT_TRUE(save.finish()) << "the save under way was left to complete";
}

}  // namespace
