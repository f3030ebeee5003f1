#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "fixtures/http_test_server.h"

namespace {

// The real program, copied into program folders of its own.
class ProgramCopies : public ::testing::Test {
protected:
    QString copyInto(const QString& folder) {
        const QString dir = root_.filePath(folder);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString program = dir + "/quorvane";
        EXPECT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program));
        QFile tvDat(dir + "/tv.dat");
        EXPECT_TRUE(tvDat.open(QIODevice::WriteOnly));
        tvDat.write(" 0 \r\n");
        return program;
    }

    std::unique_ptr<QProcess> start(const QString& program) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", locks_.path());
        env.insert("QUORVANE_CATALOGUE_HOST", QUrl(HttpTestServer::refusedUrl("/")).authority());
        process->setProcessEnvironment(env);
        process->setProgram(program);
        process->start();
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    static void stop(QProcess& process) {
        process.kill();
        process.waitForFinished(5000);
    }

    QTemporaryDir root_, locks_;
};

TEST_F(ProgramCopies, SecondStartOfTheSameProgramExitsAtOnceSilently) {
    const QString program = copyInto("a");
    auto first = start(program);
    ASSERT_FALSE(first->waitForFinished(1500)) << "the first instance keeps running";

    QElapsedTimer clock;
    clock.start();
    auto second = start(program);
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // It exits before start-up's one-second pause, so no window was made.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());

    // A copy in another folder is another program, with its own tv.dat.
    auto other = start(copyInto("b"));
    EXPECT_FALSE(other->waitForFinished(1500));

    // A crashed instance does not block the next start.
    stop(*first);
    auto after = start(program);
    EXPECT_FALSE(after->waitForFinished(1500));

    stop(*other);
    stop(*after);
}

}  // namespace
