// Where the real program keeps tv.dat, seen from outside. The program runs as
// another user when the tests run as root (root may write into any folder).
// Its requests for the catalogue on a local server show how far start-up got:
// the first comes from the main window, made after the folder was chosen; a
// second comes only from the loading window, which start-up opens when it
// found tv.dat (a first run shows the first-run window instead and waits).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fixtures/http_test_server.h"
#include "startup/rules/settings.h"

namespace {

constexpr uid_t kStranger = 65534;  // nobody

enum class TvDat { None, BesideTheProgram, InTheConfigurationFolder };

struct FolderCase {
    const char* name;
    mode_t programFolderMode;
    TvDat tvDat;
    bool configFolderMade;  // checked where no tv.dat was put there beforehand
    bool tvDatFound;        // start-up goes on to load the catalogue
};

class DataFolderTest : public ::testing::TestWithParam<FolderCase> {};

bool writeEveryChannel(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(" 0 \r\n") == 5;
}

bool prepare(const QString& path, mode_t mode, bool ownedByRunner) {
    const QByteArray native = QFile::encodeName(path);
    if (!QDir().mkpath(path) || chmod(native.constData(), mode) != 0) return false;
    return !ownedByRunner || geteuid() != 0 || chown(native.constData(), kStranger, kStranger) == 0;
}

TEST_P(DataFolderTest, ProgramFolderOrUserConfigurationFolder) {
    const FolderCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(prepare(root.path(), 0755, false));
    const QString program = root.filePath("program"), home = root.filePath("home");
    ASSERT_TRUE(prepare(program, 0755, false));
    ASSERT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program + "/quorvane"));
    if (c.tvDat == TvDat::BesideTheProgram) {
        ASSERT_TRUE(writeEveryChannel(program + "/tv.dat"));
    }
    ASSERT_TRUE(prepare(program, c.programFolderMode, false));
    ASSERT_TRUE(prepare(home, 0700, true));
    const QString config = home + "/.config/quorvane";
    if (c.tvDat == TvDat::InTheConfigurationFolder) {
        ASSERT_TRUE(prepare(home + "/.config", 0700, true));
        ASSERT_TRUE(prepare(config, 0700, true));
        ASSERT_TRUE(writeEveryChannel(config + "/tv.dat"));
    }
    const QStringList programFiles =
        QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_TRUE(prepare(root.filePath("runtime"), 0700, true));

    HttpTestServer server;
    const QString cataloguePath = QString::fromLatin1(Settings::kCataloguePath);
    server.respond(cataloguePath, 404, {}, "none");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    env.insert("QUORVANE_CATALOGUE_HOST", "127.0.0.1:" + QString::number(server.port()));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] {
        if (geteuid() != 0) return;
        if (setgroups(0, nullptr) != 0 || setgid(kStranger) != 0 || setuid(kStranger) != 0)
            _exit(99);
    });
    process.setProgram(program + "/quorvane");
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000));

    auto waitForRequests = [&](int count) {
        QElapsedTimer clock;
        clock.start();
        while (server.requestCount(cataloguePath) < count && clock.elapsed() < 60000) {
            if (process.waitForFinished(50)) return false;
        }
        return server.requestCount(cataloguePath) >= count;
    };
    ASSERT_TRUE(waitForRequests(1)) << "no catalogue request: " << process.readAll().toStdString();
    if (c.tvDat != TvDat::InTheConfigurationFolder) {
        EXPECT_EQ(QFileInfo(config).isDir(), c.configFolderMade);
    }
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              programFiles)
        << "the decision leaves nothing behind in the program folder";
    if (c.tvDatFound) {
        EXPECT_TRUE(waitForRequests(2)) << "start-up did not find tv.dat and load the catalogue";
    }
    process.kill();
    process.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, DataFolderTest,
    ::testing::Values(FolderCase{"WritableFolderFirstRun", 0777, TvDat::None, false, false},
                      FolderCase{"ReadOnlyFolderFirstRun", 0555, TvDat::None, true, false},
                      FolderCase{"WritableFolderWithTvDat", 0777, TvDat::BesideTheProgram, false,
                                 true},
                      FolderCase{"ReadOnlyFolderWithTvDatBesideTheProgram", 0555,
                                 TvDat::BesideTheProgram, true, true},
                      FolderCase{"ReadOnlyFolderWithTvDatInConfiguration", 0555,
                                 TvDat::InTheConfigurationFolder, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
