// A save killed half-way leaves its unfinished copy beside tv.dat; the next
// start of the real program removes it, and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "fixtures/http_test_server.h"
#include "startup/rules/settings.h"
#include "subscriptions/save_temp_file.h"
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
    const pid_t killed = ::fork();
    if (killed == 0) {
        writeChosenCounts(tvDat, {{1, 5000000}});
        ::_exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    auto unfinished = [&] { return QDir(program).entryList({"tv.dat.saving-*"}, QDir::Files); };
    while (clock.elapsed() < 20000 &&
           (unfinished().isEmpty() || QFileInfo(program + "/" + unfinished().first()).size() == 0))
        ::usleep(200);
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    const QStringList left = unfinished();
    ASSERT_EQ(left.size(), 1);

    // Another copy's save under way, in the same folder.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        SaveTempFile temp;
        char c = temp.create(QFile::encodeName(tvDat)) ? 'y' : 'n';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    QStringList expected = entries(program);
    expected.removeAll(left.first());

    HttpTestServer server;
    const QString cataloguePath = QString::fromLatin1(Settings::kCataloguePath);
    server.respond(cataloguePath, 404, {}, "none");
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
    clock.restart();
    while (server.requestCount(cataloguePath) < 1 && clock.elapsed() < 60000)
        if (process.waitForFinished(50)) break;
    EXPECT_GE(server.requestCount(cataloguePath), 1) << process.readAll().toStdString();
    EXPECT_EQ(entries(program), expected) << "only the killed save's file is gone";
    process.kill();
    process.waitForFinished(5000);

    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ::waitpid(writer, &status, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

}  // namespace
