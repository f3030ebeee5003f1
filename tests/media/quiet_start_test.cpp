// On a machine without a sound device (this one) a player starts and plays
// without filling standard error: nothing, or the one line that says there is
// no sound.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "player_test_support.h"

namespace {

TEST(QuietStart, PlaysWithAtMostTheNoSoundLineOnStandardError) {
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps)";
    QTemporaryDir runtime;  // a desktop session's runtime folder, with no sound server in it
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    for (const QString& url : {station().hlsUrl(0), station().tsUrl(0)}) {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("QUORVANE_MPV_LOG");
        player.setProcessEnvironment(env);
        // The real picture path: a GL render context on an X display.
        player.start(xvfbRun, {"-a", "-s", "-screen 0 1024x768x24",
                               QStringLiteral(QUORVANE_QUIET_START_PROGRAM), url});
        ASSERT_TRUE(player.waitForFinished(60000)) << url.toStdString();
        const QString errors = QString::fromLocal8Bit(player.readAllStandardError());
        EXPECT_EQ(player.exitCode(), 0) << "it did not play " << url.toStdString() << "\n"
                                        << errors.toStdString();
        const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(lines.size(), 1) << errors.toStdString();
        if (!lines.isEmpty()) {
            EXPECT_TRUE(lines.first().contains(QStringLiteral("no sound device")))
                << errors.toStdString();
        }
    }
}

}  // namespace
